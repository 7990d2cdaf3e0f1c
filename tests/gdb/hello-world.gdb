# hello-world under the debugger: stop at main, read a kernel variable and
# a peripheral register (the flash cache start-up turned on), step over the
# greeting and watch it reach the console, then run to the end.
break main
continue
print sched_num_threads
x/wx 0x4001e540
python print("greeting on the console:", "Hello World!" in open("@CONSOLE@").read())
next
python print("greeting on the console:", "Hello World!" in open("@CONSOLE@").read())
continue
