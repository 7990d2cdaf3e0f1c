# The chip start-up on each chip revision (the workarounds apply to the first
# engineering revision alone), and every mode of lpm_arch_set.
target_app(chip NEEDS chip_revisions)
target_run(chip_engineering_a chip EXPECT expected-workarounds.txt STATUS 105
           STDERR "System OFF" ARGS --chip-rev engineering-a)
foreach(revision engineering-a-fec-mismatch engineering-b rev1 rev2)
  target_run(chip_${revision} chip EXPECT expected-no-workarounds.txt STATUS 105
             STDERR "System OFF" ARGS --chip-rev ${revision})
endforeach()
