# The flash driver and the key-value store on the board's own flash: the
# driver's refusals, writes that only clear bits, an erase, and the store's
# calls and a second mount on two pages of the partition.
target_app(storage NEEDS nvmc)
target_run(storage storage EXPECT expected.txt)
