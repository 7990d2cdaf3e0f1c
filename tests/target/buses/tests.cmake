# The I2C and SPI drivers with the devices attached here, and with a sensor
# holding SCL low, where every I2C call times out.
set(BUS_DEVICES --i2c 0x44=sht31 --i2c 0x45=sht31,nack-data --i2c 0x46=sht31,bad-crc --spi P0.22=w25q16
    --temperature -12.34 --humidity 87.5)
target_app(buses)
target_run(buses buses EXPECT expected.txt STATUS 105 ARGS ${BUS_DEVICES})
target_run(buses_stuck buses EXPECT expected-stuck.txt STATUS 105 ARGS --i2c 0x44=sht31,hold-scl --spi P0.22=w25q16)
