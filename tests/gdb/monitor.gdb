# Acting on the board from GDB: console input and button presses with
# monitor commands, the LEDs and the time shown; reverse-continue goes back
# across the presses to each store they caused.
monitor help
break show
monitor input show\n
continue
monitor leds
monitor time
delete
watch blink.presses
monitor press 1
continue
monitor leds
monitor release 1
monitor press 1
continue
monitor release 1
reverse-continue
printf "presses before the second: %d\n", blink.presses
reverse-continue
printf "presses before the first: %d\n", blink.presses
monitor press 9
monitor input \q
monitor blink
delete
kill
