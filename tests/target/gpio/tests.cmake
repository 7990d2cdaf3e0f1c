# The GPIO driver: errors, outputs, each edge mode on a button, a disabled
# interrupt, a callback re-configuring its own pin, a button waking a
# blocked thread and one interrupting a sleep (the timer module). LED2 is
# lit only in board_init's instant (direction before level): GPIO_OUT_HIGH
# makes it an output without lighting it.
target_app(gpio)
target_run(gpio gpio EXPECT expected.txt
           STDERR "button: BUTTON4 pressed" "leds: LED1 lit" "\\A(?:(?!LED2 lit)[\\s\\S])*LED2 lit(?![\\s\\S]*LED2 lit)"
           ARGS --leds --until "gpio: done\n" --input-script ${CMAKE_CURRENT_LIST_DIR}/input.script)
