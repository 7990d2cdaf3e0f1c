# The radio driver on one board (its refusals, the registers of BLE
# advertising, each channel's frequency and whitening, the time a packet
# and a reply window take, stopping and replacing an operation) and the
# advertiser's packet bytes and event timing.
target_app(radio NEEDS radio)
target_run(radio radio EXPECT expected.txt ARGS --until "radio: done\n")
