# The explanation's one command at the hard-fault breakpoint: the faulting
# frame and its callers.
continue
tarn fault
