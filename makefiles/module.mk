# One module of the firmware: a directory whose Makefile sets MODULE and
# includes this file. Every .c, .cpp and .S file of that directory is compiled
# into bin/<board>/<MODULE>/ and linked into the image; MODULE_<NAME> is set.

MODULES += $(MODULE)
$(eval $(call module_rules,$(MODULE),$(patsubst %/,%,$(dir $(lastword $(wordlist 2,$(words $(MAKEFILE_LIST)),x $(MAKEFILE_LIST)))))))
