# Compile rules shared by every module. module_rules(name, dir) compiles the
# sources of one directory into $(BINDIR)/<name>/ and adds them to OBJ; a
# change to the module's Makefile (flags of its own) rebuilds them.
# Objects and dependency files keep the source's suffix (main.c.o,
# main.c.d): after main.cpp becomes main.c, neither the old object nor its
# dependency file, which names the vanished main.cpp, is used again.
# Every compilation goes through the tree's object cache (object_cache.sh),
# so applications that compile a module to the same text share its object.
cached_compile = $(TARNBASE)/makefiles/object_cache.sh $(OBJECT_CACHE) $(TARNBUILD_H) $@ $<

define compile_c
$(call announce,CC,$(<:$(TARNBASE)/%=%))
$(Q)$(cached_compile) $(CC) $(CPPFLAGS) $(ERROR_FLAGS) $(CFLAGS)
endef

define compile_cxx
$(call announce,CXX,$(<:$(TARNBASE)/%=%))
$(Q)$(cached_compile) $(CXX) $(CPPFLAGS) $(ERROR_FLAGS) $(CXXFLAGS)
endef

define compile_asm
$(call announce,AS,$(<:$(TARNBASE)/%=%))
$(Q)$(cached_compile) $(CC) $(CPPFLAGS) $(ERROR_FLAGS) $(ASFLAGS)
endef

define module_rules
$(1)_OBJ := $$(patsubst $(2)/%,$(BINDIR)/$(1)/%.o,$$(wildcard $(2)/*.c $(2)/*.cpp $(2)/*.S))
OBJ += $$($(1)_OBJ)
$(BINDIR)/$(1)/%.c.o: $(2)/%.c $(GENERATED) $(2)/Makefile
	$$(compile_c)
$(BINDIR)/$(1)/%.cpp.o: $(2)/%.cpp $(GENERATED) $(2)/Makefile
	$$(compile_cxx)
$(BINDIR)/$(1)/%.S.o: $(2)/%.S $(GENERATED) $(2)/Makefile
	$$(compile_asm)
endef

# Upper-case macro spelling of a build name: nrf52dk -> NRF52DK, cortex-m4f -> CORTEX_M4F.
uc = $(shell printf '%s' '$(1)' | tr 'a-z-' 'A-Z_')

# Writes text $(2) to file $(1) unless the file already holds exactly that
# text, so that whatever depends on the file rebuilds only when it changes.
differ = $(subst $(1),,$(2))$(subst $(2),,$(1))
write_if_changed = $(if $(call differ,$(file <$(1)),$(2)),$(shell mkdir -p $(dir $(1)))$(file >$(1),$(2)))
