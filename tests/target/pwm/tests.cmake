# The PWM driver: refusals and the frequency chosen, then LED1's duty as
# --leds reports it (its share of lit time over 20 ms windows), stepped by
# the firmware, and dark once stopped.
target_app(pwm NEEDS pwm)
target_run(pwm pwm EXPECT expected.txt
           STDERR "leds: LED1 25% LED2 dark LED3 dark LED4 dark"
                  "LED1 25%[\\s\\S]*LED1 lit[\\s\\S]*LED1 dark[\\s\\S]*LED1 50%[\\s\\S]*LED1 dark[^\\n]*\\n(?![\\s\\S]*leds:)"
           ARGS --leds --until "pwm: done\n")
