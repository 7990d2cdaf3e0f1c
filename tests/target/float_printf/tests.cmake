# printf's float conversions, linked by the printf_float module.
target_app(float_printf)
target_run(float_printf float_printf EXPECT expected.txt)
