# hello-world under the debugger: stop at main, read a kernel variable, step
# over the greeting and watch it reach the console, then run to the end.
break main
continue
print sched_num_threads
python print("greeting on the console:", "Hello World!" in open("@CONSOLE@").read())
next
python print("greeting on the console:", "Hello World!" in open("@CONSOLE@").read())
continue
