# One module of the firmware: a directory whose Makefile sets MODULE and
# includes this file. Every .c, .cpp and .S file of that directory is compiled
# into bin/<board>/<MODULE>/ and linked into the image; MODULE_<NAME> is set.

MODULES += $(MODULE)
# The module's directory is that of the Makefile that included this file:
# MAKEFILE_LIST ends with this file, so the including Makefile is the word
# before the last (the "x" shifts the list by one so that wordlist can take
# the words up to it, and lastword then picks it).
$(eval $(call module_rules,$(MODULE),$(patsubst %/,%,$(dir $(lastword $(wordlist 2,$(words $(MAKEFILE_LIST)),x $(MAKEFILE_LIST)))))))
