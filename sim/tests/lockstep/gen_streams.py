#!/usr/bin/env python3
"""Generates a random Thumb-2 instruction stream of one instruction class as
an assembly file defining `stream_run` (see streams/stream_main.c). Each class
has a fixed seed, so a stream is the same on every build. Memory operands
point into `stream_data` or a scratch area on the stack, and no encoding the
architecture calls UNPREDICTABLE is emitted."""

import argparse
import random

# One fixed seed per class; change a seed only to get a different stream on purpose.
SEEDS = {
    "dp_imm": 1101, "dp_reg": 1202, "multiply": 1303, "divide": 1404, "saturate_bitfield": 1505,
    "parallel": 1606, "load_store": 1707, "load_store_multiple": 1808, "branch_it": 1909,
    "exclusive": 2010, "system": 2111, "fp_arith": 2212, "fp_convert": 2313, "fp_transfer": 2414,
}
FP_CLASSES = ("fp_arith", "fp_convert", "fp_transfer")

REGS = [f"r{i}" for i in range(13)]  # SP, LR and PC keep their roles
LOW = REGS[:8]
DATA_SIZE = 1024  # bytes of stream_data
SCRATCH = 256     # bytes of stack scratch below the saved registers
CONDS = ["eq", "ne", "cs", "cc", "mi", "pl", "vs", "vc", "hi", "ls", "ge", "lt", "gt", "le"]
INVERSE = {"eq": "ne", "ne": "eq", "cs": "cc", "cc": "cs", "mi": "pl", "pl": "mi", "vs": "vc",
           "vc": "vs", "hi": "ls", "ls": "hi", "ge": "lt", "lt": "ge", "gt": "le", "le": "gt"}
SREGS = [f"s{i}" for i in range(32)]
DREGS = [f"d{i}" for i in range(16)]
# Zeros, denormals, the normal range's ends, infinities, quiet and signalling
# NaNs, the integer and half-precision limits, values just off them.
FP_INTERESTING = [0x00000000, 0x80000000, 0x3F800000, 0xBF800000, 0x00000001, 0x807FFFFF, 0x00400000,
                  0x00800000, 0x80800000, 0x7F7FFFFF, 0xFF7FFFFF, 0x7F800000, 0xFF800000, 0x7FC00000,
                  0xFFC12345, 0x7F800001, 0xFF812345, 0x3F800001, 0x3EFFFFFF, 0x3F000000, 0x3FC00000,
                  0x4B000000, 0x4B7FFFFF, 0x4EFFFFFF, 0x4F000000, 0xCF000000, 0xCF000001, 0x4F800000,
                  0x477FE000, 0x477FF000, 0x33800000, 0x33000000, 0x387FC000, 0x40490FDB, 0x3DCCCCCD]
INTERESTING = [0, 1, 2, 0x7F, 0x80, 0xFF, 0x7FFF, 0x8000, 0xFFFF, 0x7FFFFFFF, 0x80000000,
               0x80000001, 0xFFFFFFFF, 0xFFFFFFFE, 0x00010000, 0x55555555, 0xAAAAAAAA]


class Stream:
    def __init__(self, seed):
        self.rng = random.Random(seed)
        self.lines = []
        self.label_count = 0
        self.subroutines = []
        self.since_pool = 0

    # --- helpers -------------------------------------------------------------
    def emit(self, *lines):
        self.lines.extend(lines)
        self.since_pool += len(lines)

    def label(self):
        self.label_count += 1
        return f".Ls{self.label_count}"

    def pick(self, seq):
        return self.rng.choice(seq)

    def regs(self, count, pool=REGS, exclude=()):
        return self.rng.sample([r for r in pool if r not in exclude], count)

    def value(self):
        if self.rng.random() < 0.4:
            return self.pick(INTERESTING)
        return self.rng.getrandbits(32)

    def set_reg(self, reg, value):
        self.emit(f"  movw {reg}, #{value & 0xFFFF}", f"  movt {reg}, #{value >> 16}")

    def set_base(self, reg, align, reach):
        """Points reg into stream_data with `reach` bytes of room on both sides."""
        offset = self.rng.randrange(reach, DATA_SIZE - reach - 8) // align * align
        self.emit(f"  movw {reg}, #:lower16:stream_data+{offset}",
                  f"  movt {reg}, #:upper16:stream_data+{offset}")

    def set_flags(self):
        reg = self.pick(REGS)
        self.set_reg(reg, self.rng.getrandbits(5) << 27 | self.rng.getrandbits(4) << 16)
        self.emit(f"  msr APSR_nzcvqg, {reg}")

    def modified_imm(self):
        byte = self.rng.getrandbits(8)
        form = self.rng.randrange(5)
        if form == 0:
            return byte
        if form == 1:
            return byte << 16 | byte
        if form == 2:
            return (byte << 24 | byte << 8) & 0xFFFFFFFF
        if form == 3:
            return byte * 0x01010101
        rotation = self.rng.randrange(8, 32)
        unrotated = 0x80 | (byte & 0x7F)
        return ((unrotated >> rotation) | (unrotated << (32 - rotation))) & 0xFFFFFFFF

    def shift(self):
        kind = self.pick(["lsl", "lsr", "asr", "ror", "rrx", None])
        if kind is None:
            return ""
        if kind == "rrx":
            return ", rrx"
        low, high = {"lsl": (1, 31), "lsr": (1, 32), "asr": (1, 32), "ror": (1, 31)}[kind]
        return f", {kind} #{self.rng.randint(low, high)}"

    def s(self):
        return "s" if self.rng.random() < 0.5 else ""

    def pool_if_due(self):
        if self.since_pool > 150:
            after = self.label()
            self.emit(f"  b {after}", "  .ltorg", f"{after}:")
            self.since_pool = 0

    # --- instruction classes -----------------------------------------------
    def dp_imm(self, cond=""):
        rd, rn = self.pick(REGS), self.pick(REGS)
        form = self.rng.randrange(8 if not cond else 6)
        if form == 0:
            op = self.pick(["add", "adc", "sub", "sbc", "rsb", "and", "orr", "eor", "bic", "orn"])
            self.emit(f"  {op}{self.s()}{cond} {rd}, {rn}, #{self.modified_imm()}")
        elif form == 1:
            self.emit(f"  {self.pick(['mov', 'mvn'])}{self.s()}{cond} {rd}, #{self.modified_imm()}")
        elif form == 2:
            self.emit(f"  {self.pick(['cmp', 'cmn', 'tst', 'teq'])}{cond} {rn}, #{self.modified_imm()}")
        elif form == 3:
            self.emit(f"  {self.pick(['addw', 'subw'])}{cond} {rd}, {rn}, #{self.rng.randrange(4096)}")
        elif form == 4:
            self.emit(f"  {self.pick(['movw', 'movt'])}{cond} {rd}, #{self.rng.randrange(65536)}")
        elif form == 5:
            self.emit(f"  {self.pick(['lsl', 'lsr', 'asr', 'ror'])}{self.s()}{cond} {rd}, {rn}, "
                      f"#{self.rng.randint(1, 31)}")
        elif form == 6:  # 16-bit forms, outside IT blocks only
            lo_d, lo_n = self.pick(LOW), self.pick(LOW)
            self.emit(self.pick([f"  adds {lo_d}, {lo_n}, #{self.rng.randrange(8)}",
                                 f"  subs {lo_d}, {lo_n}, #{self.rng.randrange(8)}",
                                 f"  adds {lo_d}, #{self.rng.randrange(256)}",
                                 f"  subs {lo_d}, #{self.rng.randrange(256)}",
                                 f"  movs {lo_d}, #{self.rng.randrange(256)}",
                                 f"  cmp {lo_d}, #{self.rng.randrange(256)}",
                                 f"  rsbs {lo_d}, {lo_n}, #0",
                                 f"  lsls {lo_d}, {lo_n}, #{self.rng.randrange(32)}",
                                 f"  lsrs {lo_d}, {lo_n}, #{self.rng.randint(1, 32)}",
                                 f"  asrs {lo_d}, {lo_n}, #{self.rng.randint(1, 32)}"]))
        else:
            self.set_reg(rd, self.value())

    def dp_reg(self, cond=""):
        rd, rn, rm = self.pick(REGS), self.pick(REGS), self.pick(REGS)
        form = self.rng.randrange(6 if not cond else 4)
        if form == 0:
            op = self.pick(["add", "adc", "sub", "sbc", "rsb", "and", "orr", "eor", "bic", "orn"])
            self.emit(f"  {op}{self.s()}{cond} {rd}, {rn}, {rm}{self.shift()}")
        elif form == 1:
            self.emit(f"  {self.pick(['mov', 'mvn'])}{self.s()}{cond} {rd}, {rm}{self.shift()}")
        elif form == 2:
            self.emit(f"  {self.pick(['cmp', 'cmn', 'tst', 'teq'])}{cond} {rn}, {rm}{self.shift()}")
        elif form == 3:
            self.emit(f"  {self.pick(['lsl', 'lsr', 'asr', 'ror'])}{self.s()}{cond} {rd}, {rn}, {rm}")
        elif form == 4:  # 16-bit forms
            a, b, c = self.pick(LOW), self.pick(LOW), self.pick(LOW)
            self.emit(self.pick([f"  adds {a}, {b}, {c}", f"  subs {a}, {b}, {c}",
                                 f"  ands {a}, {b}", f"  eors {a}, {b}", f"  orrs {a}, {b}",
                                 f"  bics {a}, {b}", f"  mvns {a}, {b}", f"  adcs {a}, {b}",
                                 f"  sbcs {a}, {b}", f"  rors {a}, {b}", f"  lsls {a}, {b}",
                                 f"  lsrs {a}, {b}", f"  asrs {a}, {b}", f"  tst {a}, {b}",
                                 f"  cmn {a}, {b}", f"  cmp {a}, {b}", f"  muls {a}, {b}, {a}",
                                 f"  add {rd}, {rm}", f"  mov {rd}, {rm}", f"  cmp {rd}, {rm}"]))
        else:
            self.set_reg(rd, self.value())

    def multiply(self, cond=""):
        rd, rn, rm, ra = self.pick(REGS), self.pick(REGS), self.pick(REGS), self.pick(REGS)
        lo, hi = self.regs(2)
        xy = self.pick(["bb", "bt", "tb", "tt"])
        x = self.pick(["", "x"])
        r = self.pick(["", "r"])
        forms = [f"  mul{cond} {rd}, {rn}, {rm}", f"  mla{cond} {rd}, {rn}, {rm}, {ra}",
                 f"  mls{cond} {rd}, {rn}, {rm}, {ra}",
                 f"  {self.pick(['smull', 'umull', 'smlal', 'umlal', 'umaal'])}{cond} {lo}, {hi}, {rn}, {rm}",
                 f"  smul{xy}{cond} {rd}, {rn}, {rm}", f"  smla{xy}{cond} {rd}, {rn}, {rm}, {ra}",
                 f"  smulw{xy[0]}{cond} {rd}, {rn}, {rm}", f"  smlaw{xy[0]}{cond} {rd}, {rn}, {rm}, {ra}",
                 f"  smlal{xy}{cond} {lo}, {hi}, {rn}, {rm}",
                 f"  {self.pick(['smuad', 'smusd'])}{x}{cond} {rd}, {rn}, {rm}",
                 f"  {self.pick(['smlad', 'smlsd'])}{x}{cond} {rd}, {rn}, {rm}, {ra}",
                 f"  {self.pick(['smlald', 'smlsld'])}{x}{cond} {lo}, {hi}, {rn}, {rm}",
                 f"  smmul{r}{cond} {rd}, {rn}, {rm}",
                 f"  {self.pick(['smmla', 'smmls'])}{r}{cond} {rd}, {rn}, {rm}, {ra}"]
        if not cond:
            a, b = self.pick(LOW), self.pick(LOW)
            forms.append(f"  muls {a}, {b}, {a}")
        if not cond and self.rng.random() < 0.25:
            self.set_reg(self.pick(REGS), self.value())
        self.emit(self.pick(forms))

    def divide(self):
        rd, rn, rm = self.pick(REGS), self.pick(REGS), self.pick(REGS)
        special = self.rng.randrange(6)
        if special == 0 and rn != rm:
            self.set_reg(rn, 0x80000000)
            self.set_reg(rm, 0xFFFFFFFF)
        elif special == 1:
            self.emit(f"  movs {self.pick(LOW)}, #0")
            self.set_reg(rm, 0)
        elif special == 2:
            self.set_reg(rn, self.value())
            self.set_reg(rm, self.rng.randint(1, 300))
        elif special == 3:
            self.dp_reg()
        self.emit(f"  {self.pick(['sdiv', 'udiv'])} {rd}, {rn}, {rm}")

    def saturate_bitfield(self, cond=""):
        rd, rn, rm = self.pick(REGS), self.pick(REGS), self.pick(REGS)
        lsb = self.rng.randrange(32)
        width = self.rng.randint(1, 32 - lsb)
        sat_shift = self.pick(["", f", lsl #{self.rng.randrange(32)}", f", asr #{self.rng.randint(1, 31)}"])
        rotation = self.pick(["", ", ror #8", ", ror #16", ", ror #24"])
        extend = self.pick(["sxtb", "sxth", "uxtb", "uxth", "sxtb16", "uxtb16"])
        extend_add = self.pick(["sxtab", "sxtah", "uxtab", "uxtah", "sxtab16", "uxtab16"])
        forms = [f"  ssat{cond} {rd}, #{self.rng.randint(1, 32)}, {rn}{sat_shift}",
                 f"  usat{cond} {rd}, #{self.rng.randrange(32)}, {rn}{sat_shift}",
                 f"  ssat16{cond} {rd}, #{self.rng.randint(1, 16)}, {rn}",
                 f"  usat16{cond} {rd}, #{self.rng.randrange(16)}, {rn}",
                 f"  {self.pick(['qadd', 'qsub', 'qdadd', 'qdsub'])}{cond} {rd}, {rm}, {rn}",
                 f"  bfi{cond} {rd}, {rn}, #{lsb}, #{width}", f"  bfc{cond} {rd}, #{lsb}, #{width}",
                 f"  {self.pick(['ubfx', 'sbfx'])}{cond} {rd}, {rn}, #{lsb}, #{width}",
                 f"  {self.pick(['clz', 'rbit', 'rev', 'rev16', 'revsh'])}{cond} {rd}, {rm}",
                 f"  {extend}{cond} {rd}, {rm}{rotation}",
                 f"  {extend_add}{cond} {rd}, {rn}, {rm}{rotation}"]
        if not cond and self.rng.random() < 0.3:
            self.set_reg(self.pick(REGS), self.value())
        if not cond and self.rng.random() < 0.05:
            self.emit(f"  mrs {rd}, apsr")
        self.emit(self.pick(forms))

    def parallel(self, cond=""):
        rd, rn, rm, ra = self.pick(REGS), self.pick(REGS), self.pick(REGS), self.pick(REGS)
        prefix = self.pick(["s", "q", "sh", "u", "uq", "uh"])
        op = self.pick(["add16", "asx", "sax", "sub16", "add8", "sub8"])
        forms = [f"  {prefix}{op}{cond} {rd}, {rn}, {rm}"] * 4 + \
                [f"  sel{cond} {rd}, {rn}, {rm}", f"  usad8{cond} {rd}, {rn}, {rm}",
                 f"  usada8{cond} {rd}, {rn}, {rm}, {ra}",
                 f"  pkhbt{cond} {rd}, {rn}, {rm}, lsl #{self.rng.randrange(32)}",
                 f"  pkhtb{cond} {rd}, {rn}, {rm}, asr #{self.rng.randint(1, 32)}"]
        if not cond and self.rng.random() < 0.3:
            self.set_reg(self.pick(REGS), self.value())
        self.emit(self.pick(forms))

    def load_store(self):
        base = self.pick(REGS)
        rt = self.pick(REGS)
        index = self.pick([r for r in REGS if r != base])
        self.set_base(base, 1, 264)
        size = self.pick(["", "b", "h", "sb", "sh"])
        store_size = self.pick(["", "b", "h"])
        imm = self.rng.randint(-255, 255)
        wb_rt = self.pick([r for r in REGS if r != base])
        form = self.rng.randrange(11)
        if form == 0:
            self.emit(f"  ldr{size} {rt}, [{base}, #{imm}]")
        elif form == 1:
            self.emit(f"  ldr{size} {wb_rt}, [{base}, #{imm}]!")
        elif form == 2:
            self.emit(f"  ldr{size} {wb_rt}, [{base}], #{imm}")
        elif form == 3:
            shift = self.rng.randrange(4)
            self.emit(f"  mov {index}, #{self.rng.randrange(256 >> shift)}")
            self.emit(f"  ldr{size} {rt}, [{base}, {index}, lsl #{shift}]")
        elif form == 4:
            self.emit(f"  str{store_size} {rt}, [{base}, #{imm}]")
        elif form == 5:
            mode = self.pick([f"[{base}, #{imm}]!", f"[{base}], #{imm}"])
            self.emit(f"  str{store_size} {wb_rt}, {mode}")
        elif form == 6:
            shift = self.rng.randrange(4)
            self.emit(f"  mov {index}, #{self.rng.randrange(256 >> shift)}")
            self.emit(f"  str{store_size} {rt}, [{base}, {index}, lsl #{shift}]")
        elif form == 7:  # 16-bit forms
            lo_t, lo_n, lo_m = self.pick(LOW), self.pick(LOW), self.pick(LOW)
            self.set_base(lo_n, 4, 264)
            if lo_m != lo_n:
                self.emit(f"  movs {lo_m}, #{self.rng.randrange(128)}")
                reg_form = [f"  {self.pick(['ldr', 'ldrb', 'ldrh', 'ldrsb', 'ldrsh', 'str', 'strb', 'strh'])} "
                            f"{lo_t}, [{lo_n}, {lo_m}]"]
            else:
                reg_form = []
            self.emit(self.pick(reg_form + [
                f"  {self.pick(['ldr', 'str'])} {lo_t}, [{lo_n}, #{self.rng.randrange(32) * 4}]",
                f"  {self.pick(['ldrh', 'strh'])} {lo_t}, [{lo_n}, #{self.rng.randrange(32) * 2}]",
                f"  {self.pick(['ldrb', 'strb'])} {lo_t}, [{lo_n}, #{self.rng.randrange(32)}]",
                f"  {self.pick(['ldr', 'str'])} {lo_t}, [sp, #{self.rng.randrange(SCRATCH // 4) * 4}]"]))
        elif form == 8:
            self.emit(f"  ldr {rt}, ={self.value()}")
            self.pool_if_due()
        elif form == 9:  # PC-relative loads of every size, and ADR, backwards to words in the code
            words, after = self.label(), self.label()
            self.emit(f"  b {after}", "  .balign 4", f"{words}:",
                      f"  .word 0x{self.rng.getrandbits(32):08x}, 0x{self.rng.getrandbits(32):08x}", f"{after}:")
            offset = self.rng.randrange(5) if size in ("b", "sb") else 2 * self.rng.randrange(3)
            self.emit(f"  ldr{size}.w {rt}, {words}+{offset}", f"  adr.w {self.pick(REGS)}, {words}")
        else:
            op = self.pick(["ldrt", "ldrbt", "ldrht", "ldrsbt", "ldrsht", "strt", "strbt", "strht"])
            self.emit(f"  {op} {rt}, [{base}, #{self.rng.randrange(256)}]")
        if self.rng.random() < 0.3:
            self.dp_reg()

    def load_store_multiple(self):
        base = self.pick(REGS)
        count = self.rng.randint(2, 6)
        regs = sorted(self.regs(count, exclude=(base,)), key=lambda r: int(r[1:]))
        reglist = "{" + ", ".join(regs) + "}"
        form = self.rng.randrange(7)
        if form in (0, 1):
            self.set_base(base, 4, 64)
            op = self.pick(["ldm", "ldmdb", "stm", "stmdb"] if form == 0 else ["ldmia", "stmia"])
            self.emit(f"  {op} {base}{self.pick(['', '!'])}, {reglist}")
        elif form == 2:  # 16-bit LDMIA/STMIA with write-back
            lo_base = self.pick(LOW)
            lo_regs = sorted(self.regs(self.rng.randint(1, 4), pool=LOW, exclude=(lo_base,)))
            self.set_base(lo_base, 4, 64)
            self.emit(f"  {self.pick(['ldmia', 'stmia'])} {lo_base}!, {{{', '.join(lo_regs)}}}")
        elif form == 3:
            others = sorted(self.regs(count, exclude=()), key=lambda r: int(r[1:]))
            self.emit(f"  push {reglist}")
            self.dp_reg()
            self.emit(f"  pop {{{', '.join(others)}}}")
        else:
            rt, rt2 = self.regs(2, exclude=(base,))
            imm = self.rng.randint(-63, 63) * 4
            self.set_base(base, 4, 260)
            op = self.pick(["ldrd", "strd"])
            mode = self.pick([f"[{base}, #{imm}]", f"[{base}, #{imm}]!", f"[{base}], #{imm}"])
            self.emit(f"  {op} {rt}, {rt2}, {mode}")
        if self.rng.random() < 0.3:
            self.dp_reg()

    def branch_it(self):
        form = self.rng.randrange(7)
        if self.rng.random() < 0.3:
            self.set_flags()
        if form in (0, 1):  # IT block
            cond = self.pick(CONDS)
            pattern = "".join(self.pick("te") for _ in range(self.rng.randrange(4)))
            # A conditional load or store comes first, before anything can change its base.
            base = self.pick(REGS) if self.rng.random() < 0.3 else None
            if base:
                self.set_base(base, 4, 264)
            self.emit(f"  it{pattern} {cond}")
            conds = [cond] + [cond if p == "t" else INVERSE[cond] for p in pattern]
            for i, c in enumerate(conds):
                if i == 0 and base:
                    op = self.pick(["ldr", "ldrb", "ldrh", "ldrsb", "ldrsh", "str", "strb", "strh"])
                    self.emit(f"  {op}{c} {self.pick(REGS)}, [{base}, #{self.rng.randint(-255, 255)}]")
                elif i == len(conds) - 1 and self.rng.random() < 0.2:
                    target = self.label()
                    self.emit(f"  b{c} {target}")
                    self.dp_reg()
                    self.emit(f"{target}:")
                else:
                    self.pick([self.dp_imm, self.dp_reg, self.multiply, self.saturate_bitfield,
                               self.parallel])(cond=c)
        elif form == 2:  # conditional branch, 16- or 32-bit
            target = self.label()
            self.emit(f"  b{self.pick(CONDS)}{self.pick(['', '.w'])} {target}")
            for _ in range(self.rng.randint(1, 3)):
                self.dp_reg()
            self.emit(f"{target}:")
        elif form == 3:
            reg, target = self.pick(LOW), self.label()
            if self.rng.random() < 0.5:
                self.emit(f"  movs {reg}, #{self.pick([0, 0, 1, 200])}")
            self.emit(f"  {self.pick(['cbz', 'cbnz'])} {reg}, {target}")
            self.dp_imm()
            self.emit(f"{target}:")
        elif form == 4:  # TBB / TBH over a table following the instruction
            index = self.pick(REGS)
            entries = self.rng.randint(2, 5)
            halfword = self.rng.random() < 0.5
            table, join = self.label(), self.label()
            cases = [self.label() for _ in range(entries)]
            self.emit(f"  mov {index}, #{self.rng.randrange(entries)}")
            if halfword:
                self.emit(f"  tbh [pc, {index}, lsl #1]", f"{table}:")
                self.emit(*[f"  .hword ({case}-{table})/2" for case in cases])
            else:
                self.emit(f"  tbb [pc, {index}]", f"{table}:")
                self.emit(*[f"  .byte ({case}-{table})/2" for case in cases], "  .balign 2")
            for case in cases:
                self.emit(f"{case}:")
                self.dp_imm()
                self.emit(f"  b {join}")
            self.emit(f"{join}:")
        elif form == 5:  # call and return
            name = f"stream_sub{len(self.subroutines)}"
            body = Stream(self.rng.getrandbits(32))
            for _ in range(self.rng.randint(1, 4)):
                body.dp_reg()
            self.subroutines.append((name, body.lines))
            if self.rng.random() < 0.5:
                self.emit(f"  bl {name}")
            else:
                reg = self.pick(REGS)
                self.emit(f"  ldr {reg}, ={name}", f"  blx {reg}")
                self.pool_if_due()
        else:  # counted loop
            counter, top = self.pick(LOW), self.label()
            self.emit(f"  movs {counter}, #{self.rng.randint(1, 5)}", f"{top}:")
            for _ in range(self.rng.randint(1, 3)):
                rd = self.pick([r for r in REGS if r != counter])
                self.emit(f"  {self.pick(['add', 'eor', 'sub', 'ror'])} {rd}, {rd}, {counter}")
            self.emit(f"  subs {counter}, #1", f"  bne {top}")

    def exclusive(self):
        base = self.pick(REGS)
        rt, rt2, status = self.regs(3, exclude=(base,))
        self.set_base(base, 4, 260)
        size = self.pick(["", "b", "h"])
        offset = f", #{self.rng.randrange(64) * 4}" if size == "" else ""
        form = self.rng.randrange(4)
        if form == 0:  # a successful pair, possibly with work in between
            self.emit(f"  ldrex{size} {rt}, [{base}{offset}]")
            for _ in range(self.rng.randrange(3)):
                self.emit(f"  {self.pick(['add', 'eor', 'orr'])} {rt2}, {rt2}, {rt}")
            self.emit(f"  strex{size} {status}, {rt2}, [{base}{offset}]")
        elif form == 1:  # the second STREX finds the monitor open
            self.emit(f"  ldrex{size} {rt}, [{base}{offset}]",
                      f"  strex{size} {status}, {rt2}, [{base}{offset}]",
                      f"  strex{size} {rt}, {rt2}, [{base}{offset}]")
        elif form == 2:
            self.emit(f"  ldrex{size} {rt}, [{base}{offset}]", "  clrex",
                      f"  strex{size} {status}, {rt2}, [{base}{offset}]")
        else:
            self.emit(f"  strex{size} {status}, {rt2}, [{base}{offset}]")
        if self.rng.random() < 0.3:
            self.dp_reg()

    def system(self):
        """Hints, barriers and special registers; never what changes the stack
        or masks the runtime depends on (CONTROL, FAULTMASK are read only)."""
        rd, rn = self.pick(REGS), self.pick(REGS)
        sysreg = self.pick(["apsr", "iapsr", "eapsr", "xpsr", "ipsr", "epsr", "iepsr", "msp", "psp",
                            "primask", "basepri", "faultmask", "control"])
        self.emit(self.pick([
            f"  mrs {rd}, {sysreg}",
            f"  msr {self.pick(['APSR_nzcvq', 'APSR_g', 'APSR_nzcvqg'])}, {rn}",
            # Priority bits beyond the top three are implementation defined (QEMU has
            # eight, nrf52sim three, like the nRF52832): write only the top three.
            f"  and {rn}, {rn}, #0xe0\n  msr {self.pick(['basepri', 'basepri_max'])}, {rn}",
            f"  {self.pick(['dmb', 'dsb', 'isb'])} sy",
            f"  {self.pick(['nop', 'yield'])}{self.pick(['', '.w'])}",
            # WFE right after SEV finds the event register set and goes on.
            f"  sev{self.pick(['', '.w'])}\n  wfe{self.pick(['', '.w'])}",
            f"  .inst 0x{0xbf00 | self.rng.randint(5, 15) << 4:04x}",        # unallocated hints: NOP
            f"  .inst.w 0x{0xf3af8000 | self.rng.randint(5, 0xef):08x}",
            f"  {self.pick(['cpsid', 'cpsie'])} {self.pick(['i', 'f'])}",
        ]))
        if self.rng.random() < 0.5:
            self.dp_reg()

    # --- floating point -------------------------------------------------------
    def fp_value(self):
        if self.rng.random() < 0.6:
            value = self.pick(FP_INTERESTING)
            return value ^ self.rng.choice([0, 0, 0x80000000, 1])
        return self.rng.getrandbits(32)

    def set_sreg(self, sreg):
        reg = self.pick(REGS)
        self.set_reg(reg, self.fp_value())
        self.emit(f"  vmov {sreg}, {reg}")

    def set_fpscr(self):
        """Random flags and modes: rounding, FZ, DN, AHP (bits 26-22)."""
        reg = self.pick(REGS)
        self.set_reg(reg, self.rng.getrandbits(4) << 28 | self.rng.getrandbits(5) << 22 |
                     self.rng.choice([0, self.rng.getrandbits(5) | self.rng.getrandbits(1) << 7]))
        self.emit(f"  vmsr fpscr, {reg}")

    def fp_prologue(self):
        """Grants CP10/CP11 and fills S0-S31 and FPSCR."""
        self.emit("  movw r0, #0xed88", "  movt r0, #0xe000", "  ldr r1, [r0]", "  orr r1, r1, #0xf00000",
                  "  str r1, [r0]", "  dsb", "  isb")
        for sreg in SREGS:
            self.set_sreg(sreg)
        self.set_fpscr()

    def fp_common(self):
        roll = self.rng.random()
        if roll < 0.08:
            self.set_fpscr()
        elif roll < 0.3:
            self.set_sreg(self.pick(SREGS))

    def fp_arith(self):
        self.fp_common()
        d, n, m = (self.pick(SREGS) for _ in range(3))
        form = self.rng.randrange(6)
        if form < 3:
            op = self.pick(["vadd", "vsub", "vmul", "vnmul", "vdiv", "vmla", "vmls", "vnmla", "vnmls",
                            "vfma", "vfms", "vfnma", "vfnms"])
            self.emit(f"  {op}.f32 {d}, {n}, {m}")
        elif form == 3:
            self.emit(f"  {self.pick(['vsqrt', 'vabs', 'vneg', 'vmov'])}.f32 {d}, {m}")
        elif form == 4:
            sign = self.rng.getrandbits(1)
            exponent = self.rng.randrange(-3, 5)
            fraction = self.rng.randrange(16)
            value = (-1) ** sign * (16 + fraction) / 16 * 2.0 ** exponent
            self.emit(f"  vmov.f32 {d}, #{value!r}")
        else:
            op = self.pick(["vcmp", "vcmpe"])
            operand = self.pick([m, "#0"])
            self.emit(f"  {op}.f32 {d}, {operand}", "  vmrs APSR_nzcv, fpscr")
            if self.rng.random() < 0.5:
                cond = self.pick(CONDS)
                rd = self.pick(REGS)
                self.emit(f"  ite {cond}", f"  mov{cond} {rd}, #1", f"  mov{INVERSE[cond]} {rd}, #2")

    def fp_convert(self):
        self.fp_common()
        d, m = self.pick(SREGS), self.pick(SREGS)
        form = self.rng.randrange(5)
        if form == 0:
            self.emit(f"  {self.pick(['vcvt', 'vcvtr'])}.{self.pick(['s32', 'u32'])}.f32 {d}, {m}")
        elif form == 1:
            self.emit(f"  vcvt.f32.{self.pick(['s32', 'u32'])} {d}, {m}")
        elif form == 2:
            size = self.pick([16, 32])
            kind = self.pick(["s", "u"]) + str(size)
            bits = self.rng.randint(0, 16) if size == 16 else self.rng.randint(1, 32)
            if self.rng.random() < 0.5:
                self.emit(f"  vcvt.{kind}.f32 {d}, {d}, #{bits}")
            else:
                self.emit(f"  vcvt.f32.{kind} {d}, {d}, #{bits}")
        else:
            half = self.pick(["vcvtb", "vcvtt"])
            if self.rng.random() < 0.5:
                self.emit(f"  {half}.f32.f16 {d}, {m}")
            else:
                self.emit(f"  {half}.f16.f32 {d}, {m}")

    def fp_transfer(self):
        self.fp_common()
        form = self.rng.randrange(7)
        base = self.pick(REGS)
        if form == 0:
            self.set_base(base, 4, 1024 // 4 - 16)
            d = self.pick(SREGS + DREGS)
            self.emit(f"  {self.pick(['vldr', 'vstr'])} {d}, [{base}, #{self.rng.randrange(-32, 32) * 4}]")
        elif form == 1:
            self.set_base(base, 4, 130)
            double = self.rng.random() < 0.4
            pool = DREGS if double else SREGS
            first = self.rng.randrange(len(pool))
            count = self.rng.randint(1, min(len(pool) - first, 8))
            regs = ", ".join(pool[first:first + count])
            mode = self.pick(["ia", "ia!", "db!"])
            op = self.pick(["vldm", "vstm"])
            self.emit(f"  {op}{mode[:2]} {base}{mode[2:]}, {{{regs}}}")
        elif form == 2:
            first = self.rng.randrange(32)
            count = self.rng.randint(1, min(32 - first, 6))
            regs = ", ".join(SREGS[first:first + count])
            self.emit(f"  vpush {{{regs}}}", f"  vpop {{{regs}}}")
        elif form == 3:
            rt = self.pick(REGS)
            sreg = self.pick(SREGS)
            self.emit(self.pick([f"  vmov {rt}, {sreg}", f"  vmov {sreg}, {rt}"]))
        elif form == 4:
            rt, rt2 = self.regs(2)
            first = self.rng.randrange(31)
            pair = f"{SREGS[first]}, {SREGS[first + 1]}"
            dreg = self.pick(DREGS)
            self.emit(self.pick([f"  vmov {rt}, {rt2}, {pair}", f"  vmov {pair}, {rt}, {rt2}",
                                 f"  vmov {rt}, {rt2}, {dreg}", f"  vmov {dreg}, {rt}, {rt2}"]))
        elif form == 5:
            # VMOV.32 Rt, Dn[x] / Dd[x], Rt, which the assembler refuses for
            # this FPU: D0-D15, so D (bit 7) is 0.
            rt = self.rng.randrange(13)
            dreg, index, to_core = self.rng.randrange(16), self.rng.randrange(2), self.rng.randrange(2)
            self.emit(f"  .inst.w 0x{0xee000b10 | to_core << 20 | index << 21 | dreg << 16 | rt << 12:08x}")
        else:
            rt = self.pick(REGS)
            self.emit(self.pick([f"  vmrs {rt}, fpscr", "  vmrs APSR_nzcv, fpscr"]))

    # --- the file ------------------------------------------------------------
    def generate(self, cls, count):
        for reg in REGS:
            self.set_reg(reg, self.value())
        self.set_flags()
        if cls in FP_CLASSES:
            self.fp_prologue()
        step = getattr(self, cls)
        for _ in range(count):
            step()
            self.pool_if_due()
        data = [self.rng.getrandbits(32) for _ in range(DATA_SIZE // 4)]
        return "\n".join(header(cls) + self.lines + footer(self.subroutines, data)) + "\n"


def header(cls):
    return [f"@ Random stream of class {cls}, generated by gen_streams.py: do not edit.",
            "  .syntax unified", "  .thumb"] + (["  .fpu fpv4-sp-d16"] if cls in FP_CLASSES else []) + [
            "  .text",
            "  .global stream_run", "  .thumb_func", "stream_run:",
            "  push {r4-r11, lr}", "  push {r0}", f"  sub sp, sp, #{SCRATCH}"]


def footer(subroutines, data):
    lines = ["  cpsie if", "  movs r0, #0", "  msr basepri, r0", "  mov r0, r1",  # masks as found
             f"  add sp, sp, #{SCRATCH}",
             # Results: r0-r12 and the APSR into the array whose address was pushed.
             "  push {r12}", "  ldr r12, [sp, #4]", "  stm r12, {r0-r11}", "  pop {r0}",
             "  str r0, [r12, #48]", "  mrs r0, apsr", "  str r0, [r12, #52]",
             "  add sp, sp, #4", "  pop {r4-r11, pc}", "  .ltorg"]
    for name, body in subroutines:
        lines += ["  .thumb_func", f"{name}:"] + body + ["  bx lr"]
    lines += ["  .data", "  .balign 8", "  .global stream_data", "stream_data:"]
    lines += [f"  .word {', '.join(f'0x{w:08x}' for w in data[i:i + 8])}" for i in range(0, len(data), 8)]
    return lines


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("cls", choices=sorted(SEEDS))
    parser.add_argument("output")
    parser.add_argument("--count", type=int, default=3000, help="random items in the stream")
    parser.add_argument("--seed", type=int, help="instead of the class's fixed seed (make lockstep-long)")
    args = parser.parse_args()
    seed = SEEDS[args.cls] if args.seed is None else args.seed
    text = Stream(seed).generate(args.cls, args.count)
    with open(args.output, "w") as out:
        out.write(text)


if __name__ == "__main__":
    main()
