#!/usr/bin/env python3
"""Independent reference model of lcfit, for the end-to-end comparisons.

Reads the lines of a dialogue, runs the whole console dialogue of lcfit against the files of a
working directory, writes every file the program would write there and prints the console
transcript on standard output, byte for byte.

    python3 tools/reference_model.py --dir DIR --dialogue FILE

Standard library only.  The arithmetic of the program is emulated exactly where that is cheap:

* Every stored 32-bit or 64-bit value is a Python float holding that value exactly.
* An expression is evaluated in the x87 extended format (64-bit significand, round to nearest
  even) and rounded once to the width of the variable that receives it.  The class `Ext` does
  this with exact fractions: every operation is rounded to 64 significant bits.
* The solver's inner loops use Python doubles for speed.  A single +, -, *, / or sqrt of two
  32-bit operands rounds identically through 53 or 64 bits (the intermediate precision is at
  least 2p + 2), so those are exact.  For a + b*c and 1/(a*b), whose exact value needs more bits,
  the double result is used unless it lies within a few units of a 32-bit rounding tie; then
  the exact path of `Ext` decides.
* Sine and cosine of a 32-bit angle: the program takes sinl/cosl and rounds to 32 bits.  Here
  math.sin/math.cos (double) are rounded to 32 bits, and near a 32-bit tie a 60-digit decimal
  evaluation rounded to 64 bits (a correctly rounded sinl) decides.

Expression shapes taken where the program's text leaves a choice (each changes a last digit only
when a value lies within one rounding of a tie):
* weight and W(L) term: 1 / (sigma * sigma), the square not rounded;
* scatter-bar position: barFactor * DSP rounded to 32 bits, plus 0.5 rounded to 32 bits ("the
  product and the sum in 32-bit reals"), clamped to 0..30
  and truncated;
* Fourier sum: H + (a * sin + b * cos), the bracket evaluated first, all in extended;
* phase angles: f * 6.283185307 in extended, rounded once to 32 bits;
* a design-matrix entry: the 32-bit sine (or cosine) divided by sigma.

Not modelled: the error number and status of a failing file operation (the report on standard
error is only approximated), file-system failures, capacities (there are none).
"""

import argparse
import io
import math
import os
import struct
import sys
from decimal import Decimal, localcontext
from fractions import Fraction

# ====================================================================== exact rounding

_F32 = struct.Struct('<f')
_F64 = struct.Struct('<d')
_U64 = struct.Struct('<Q')
INF = math.inf
NAN = math.nan

EXT_BITS, EXT_MIN_EXP = 64, -16445
F32_BITS, F32_MIN_EXP, F32_LIMIT = 24, -149, Fraction(2) ** 128
F64_BITS, F64_MIN_EXP, F64_LIMIT = 53, -1074, Fraction(2) ** 1024


def _floor_log2(n, d):
    """floor(log2(n/d)) for positive integers."""
    e = n.bit_length() - d.bit_length()
    if e >= 0:
        ok = n >= (d << e)
    else:
        ok = (n << -e) >= d
    return e if ok else e - 1


def round_fraction(q, bits, min_exp):
    """q rounded to `bits` significant bits, ties to even, quantum never below 2**min_exp."""
    if q == 0:
        return Fraction(0)
    neg = q < 0
    n, d = abs(q.numerator), q.denominator
    qexp = max(_floor_log2(n, d) - bits + 1, min_exp)
    if qexp >= 0:
        num, den = n, d << qexp
    else:
        num, den = n << -qexp, d
    m, r = divmod(num, den)
    if 2 * r > den or (2 * r == den and (m & 1)):
        m += 1
    res = Fraction(m << qexp) if qexp >= 0 else Fraction(m, 1 << -qexp)
    return -res if neg else res


def fraction_to_f32(q):
    r = round_fraction(q, F32_BITS, F32_MIN_EXP)
    if abs(r) >= F32_LIMIT:
        return math.copysign(INF, r)
    return float(r)


def fraction_to_f64(q):
    r = round_fraction(q, F64_BITS, F64_MIN_EXP)
    if abs(r) >= F64_LIMIT:
        return math.copysign(INF, r)
    return float(r)


def sqrt_fraction(q, bits):
    """Correctly rounded square root of a positive fraction, to `bits` significant bits."""
    n, d = q.numerator, q.denominator
    e = _floor_log2(n, d) // 2          # floor(log2(sqrt(q)))
    qexp = e - bits + 1
    # Y = q / 4**qexp; the result is round(sqrt(Y)) * 2**qexp
    if qexp >= 0:
        yn, yd = n, d << (2 * qexp)
    else:
        yn, yd = n << (-2 * qexp), d
    m = math.isqrt(yn // yd)
    # round to nearest: sqrt(Y) >= m + 1/2  <=>  4*Y >= (2m + 1)**2
    lhs, rhs = 4 * yn, (2 * m + 1) ** 2 * yd
    if lhs > rhs or (lhs == rhs and (m & 1)):
        m += 1
    return Fraction(m << qexp) if qexp >= 0 else Fraction(m, 1 << -qexp)


def r32(x):
    """A double rounded to the nearest 32-bit real (ties to even); overflow gives infinity."""
    try:
        return _F32.unpack(_F32.pack(x))[0]
    except OverflowError:
        return math.copysign(INF, x)


class Ext:
    """A value of the x87 extended format; every arithmetic result is rounded to 64 bits.

    Finite values are exact Fractions; infinities and NaN are kept as floats and follow IEEE
    rules.  Operands may be Ext, float, int or Fraction (taken exactly)."""

    __slots__ = ('v',)

    def __init__(self, v):
        if isinstance(v, Ext):
            v = v.v
        elif isinstance(v, float):
            if math.isfinite(v):
                v = Fraction(v)
        elif isinstance(v, int):
            v = Fraction(v)
        self.v = v

    @staticmethod
    def _make(v):
        o = Ext.__new__(Ext)
        if isinstance(v, float):
            o.v = Fraction(v) if math.isfinite(v) else v
        else:
            o.v = round_fraction(v, EXT_BITS, EXT_MIN_EXP)
        return o

    def special(self):
        return isinstance(self.v, float)

    def _binary(self, other, op):
        b = other if isinstance(other, Ext) else Ext(other)
        if self.special() or b.special():
            return Ext._make(op(float(self.v), float(b.v)))
        return Ext._make(op(self.v, b.v))

    def __add__(self, other):
        return self._binary(other, lambda a, b: a + b)

    def __sub__(self, other):
        return self._binary(other, lambda a, b: a - b)

    def __mul__(self, other):
        return self._binary(other, lambda a, b: a * b)

    def __truediv__(self, other):
        b = other if isinstance(other, Ext) else Ext(other)
        if b.v == 0:
            a = float(self.v)
            if a == 0 or a != a:
                return Ext(NAN)
            return Ext(math.copysign(INF, a))
        return self._binary(b, lambda x, y: x / y)

    def __neg__(self):
        o = Ext.__new__(Ext)
        o.v = -self.v
        return o

    def sqrt(self):
        v = self.v
        if isinstance(v, float):
            return Ext(v if v == INF else NAN)
        if v < 0:
            return Ext(NAN)
        if v == 0:
            return Ext(0)
        o = Ext.__new__(Ext)
        o.v = sqrt_fraction(v, EXT_BITS)
        return o

    def f32(self):
        """Stored into a 32-bit variable."""
        return self.v if self.special() else fraction_to_f32(self.v)

    def f64(self):
        """Stored into a 64-bit variable."""
        return self.v if self.special() else fraction_to_f64(self.v)

    def __float__(self):
        return float(self.v)


def _near_f32_tie(d, margin):
    """Could rounding the double `d` to 32 bits differ from rounding the exact value it stands
    for?  Only when d lies within `margin` double units of a 32-bit tie (or outside the normal
    32-bit range)."""
    if d == 0.0 or not math.isfinite(d):
        return False
    a = abs(d)
    if a < 2.0 ** -125 or a >= 2.0 ** 127:
        return True
    low = _U64.unpack(_F64.pack(d))[0] & 0x1FFFFFFF
    return abs(low - 0x10000000) <= margin


# Single operations on 32-bit operands, stored as 32-bit: the double result rounded to 32 bits
# is the extended result rounded to 32 bits (double rounding is innocuous at these widths).

def add32(a, b):
    return r32(a + b)


def sub32(a, b):
    return r32(a - b)


def mul32(a, b):
    return r32(a * b)


def div32(a, b):
    if b == 0:
        return NAN if (a == 0 or a != a) else math.copysign(INF, a)
    return r32(a / b)


def recip32(a):
    return div32(1.0, a)


def sqrt32(a):
    if a != a or a < 0:
        return NAN
    return r32(math.sqrt(a))


def mad32(a, b, c):
    """a + b*c evaluated in extended (b*c exact), stored as 32-bit."""
    d = a + b * c                     # b*c is exact in a double for 32-bit b and c
    if _near_f32_tie(d, 4):
        return (Ext(a) + Ext(b) * Ext(c)).f32()
    return r32(d)


def recip_prod32(a, b):
    """1 / (a*b), the product not rounded, stored as 32-bit."""
    p = a * b                         # exact
    if p == 0:
        return INF
    d = 1.0 / p
    if _near_f32_tie(d, 4):
        return (Ext(1) / (Ext(a) * Ext(b))).f32()
    return r32(d)


# ---------------------------------------------------------------- sine and cosine

_PI_DEC = Decimal('3.14159265358979323846264338327950288419716939937510582097494459230781640629')


def _sin_cos_decimal(x, want_sin):
    """sin or cos of the exact binary value x, to about 60 digits."""
    with localcontext() as ctx:
        ctx.prec = 70
        t = Decimal(x)                      # exact
        two_pi = 2 * _PI_DEC
        t = t - two_pi * (t / two_pi).to_integral_value()
        term = t if want_sin else Decimal(1)
        total = term
        t2 = t * t
        n = 1 if want_sin else 0
        while True:
            term = -term * t2 / ((n + 1) * (n + 2))
            n += 2
            if term == 0 or abs(term) < Decimal(10) ** -75:
                break
            total += term
        return total


def _trig32(theta, fn, want_sin):
    d = fn(theta)
    if _near_f32_tie(d, 16):
        exact = Fraction(_sin_cos_decimal(theta, want_sin))
        return fraction_to_f32(round_fraction(exact, EXT_BITS, EXT_MIN_EXP))
    return r32(d)


def sin32(theta):
    """32-bit sine of a 32-bit angle: sinl rounded to 32 bits."""
    if not math.isfinite(theta):
        return NAN
    return _trig32(theta, math.sin, True)


def cos32(theta):
    if not math.isfinite(theta):
        return NAN
    return _trig32(theta, math.cos, False)


F32_0_01 = r32(0.01)
F32_0_1 = r32(0.1)
F32_0_005 = r32(0.005)
F32_PHASE_STEP = r32(0.031415928)
TWO_PI_64 = 6.283185307

# ====================================================================== record layouts


class Item:
    """One item of a layout: text 'T', skip 'X', value 'A'/'I'/'F', slash '/', backslash '\\',
    group 'G'."""
    __slots__ = ('kind', 'w', 'd', 'text', 'items', 'repeat')

    def __init__(self, kind, w=0, d=0, text='', items=None, repeat=1):
        self.kind, self.w, self.d, self.text = kind, w, d, text
        self.items, self.repeat = items, repeat


def _read_int(s, pos):
    start = pos
    while pos < len(s) and s[pos].isdigit():
        pos += 1
    return int(s[start:pos]), pos


def _parse_items(s, pos):
    """Items up to the matching ')'; returns (items, position after it)."""
    items = []
    while True:
        while s[pos] in ' ,':
            pos += 1
        ch = s[pos]
        if ch == ')':
            return items, pos + 1
        if ch == "'":
            end = pos + 1
            text = []
            while True:
                if s[end] == "'":
                    if end + 1 < len(s) and s[end + 1] == "'":
                        text.append("'")
                        end += 2
                        continue
                    break
                text.append(s[end])
                end += 1
            items.append(Item('T', text=''.join(text)))
            pos = end + 1
        elif ch == '/':
            items.append(Item('/'))
            pos += 1
        elif ch == '\\':
            items.append(Item('\\'))
            pos += 1
        elif ch == '(':
            sub, pos = _parse_items(s, pos + 1)
            items.append(Item('G', items=sub, repeat=1))
        elif ch.isdigit():
            n, pos = _read_int(s, pos)
            ch = s[pos].upper()
            if ch == 'H':
                items.append(Item('T', text=s[pos + 1:pos + 1 + n]))
                pos += 1 + n
            elif ch == 'X':
                items.append(Item('X', w=n))
                pos += 1
            elif ch == '(':
                sub, pos = _parse_items(s, pos + 1)
                items.append(Item('G', items=sub, repeat=n))
            else:
                item, pos = _parse_value_item(s, pos)
                items.extend(Item(item.kind, item.w, item.d) for _ in range(n))
        elif ch.upper() == 'X':
            items.append(Item('X', w=1))
            pos += 1
        else:
            item, pos = _parse_value_item(s, pos)
            items.append(item)


def _parse_value_item(s, pos):
    kind = s[pos].upper()
    if kind not in 'AIF':
        raise ValueError('unknown layout item at %d in %r' % (pos, s))
    w, pos = _read_int(s, pos + 1)
    d = 0
    if kind == 'F':
        if s[pos] != '.':
            raise ValueError('F item without decimals in %r' % s)
        d, pos = _read_int(s, pos + 1)
    return Item(kind, w, d), pos


_LAYOUT_CACHE = {}


def parse_layout(s):
    if s not in _LAYOUT_CACHE:
        s2 = s.strip()
        if not s2.startswith('('):
            raise ValueError('layout must start with "(": %r' % s)
        items, pos = _parse_items(s2, 1)
        if s2[pos:].strip():
            raise ValueError('text after the layout: %r' % s)
        _LAYOUT_CACHE[s] = items
    return _LAYOUT_CACHE[s]


# ---------------------------------------------------------------- output editing

def edit_text_value(w, value):
    """Aw: right-justified when shorter, cut to its first w characters otherwise."""
    if len(value) < w:
        return ' ' * (w - len(value)) + value
    return value[:w]


def edit_integer(w, value):
    """Iw."""
    text = str(int(value))
    return text.rjust(w) if len(text) <= w else '*' * w


def edit_real(w, d, value):
    """Fw.d: the exact binary value rounded to d decimals, ties away from zero; no zero before
    the point; asterisks when too wide or not finite."""
    value = float(value)
    if not math.isfinite(value):
        return '*' * w
    q = abs(Fraction(value)) * 10 ** d
    m = q.numerator // q.denominator
    if 2 * (q - m) >= 1:
        m += 1
    whole, frac = divmod(m, 10 ** d)
    text = str(whole) if whole else ('0' if d == 0 else '')
    text += '.' + (str(frac).rjust(d, '0') if d else '')
    if value < 0 and m != 0:
        text = '-' + text
    return text.rjust(w) if len(text) <= w else '*' * w


def _edit(item, value):
    if item.kind == 'A':
        return edit_text_value(item.w, value)
    if item.kind == 'I':
        return edit_integer(item.w, value)
    return edit_real(item.w, item.d, value)


class _NoValueLeft(Exception):
    pass


def format_records(layout, values):
    """The records that a layout makes of the values, and whether the last record stays open
    (the layout's last processed item was a backslash)."""
    items = parse_layout(layout)
    records, current = [], []
    st = {'next': 0, 'last': None}

    def run(seq):
        for it in seq:
            k = it.kind
            if k in 'AIF':
                if st['next'] >= len(values):
                    raise _NoValueLeft
                current.append(_edit(it, values[st['next']]))
                st['next'] += 1
            elif k == 'T':
                current.append(it.text)
            elif k == 'X':
                current.append(' ' * it.w)
            elif k == '/':
                records.append(''.join(current))
                current.clear()
            elif k == 'G':
                for _ in range(it.repeat):
                    run(it.items)
            st['last'] = k

    try:
        run(items)
        groups = [it for it in items if it.kind == 'G']
        resume = [groups[-1]] if groups else items
        while st['next'] < len(values):
            before = st['next']
            records.append(''.join(current))
            current.clear()
            run(resume)
            if st['next'] == before:
                break               # a layout without value items would never end
    except _NoValueLeft:
        pass
    records.append(''.join(current))
    return records, st['last'] == '\\'


# ---------------------------------------------------------------- input editing

class ConversionFailure(Exception):
    def __init__(self, values_read):
        super().__init__('conversion failure')
        self.values_read = values_read


class _BadField(Exception):
    pass


_DIGITS = '0123456789'


def parse_numeric_field(chars, kind, d):
    """Exact value (int for I, Fraction for F) of the characters of one numeric field, or
    _BadField.  Leading blanks are skipped; after the first non-blank every blank or tab is the
    digit 0."""
    s = chars.replace('\t', ' ')
    i = 0
    while i < len(s) and s[i] == ' ':
        i += 1
    body = s[i:].replace(' ', '0')
    j, n = 0, len(body)
    neg = False
    if j < n and body[j] in '+-':
        neg = body[j] == '-'
        j += 1
    digits, point, after_point = [], False, 0
    while j < n:
        c = body[j]
        if c in _DIGITS:
            digits.append(c)
            if point:
                after_point += 1
        elif c == '.' and kind == 'F' and not point:
            point = True
        else:
            break
        j += 1
    exponent = 0
    if j < n and kind == 'F' and body[j] in 'EeDd+-':
        if body[j] in 'EeDd':
            j += 1
        exp_neg = False
        if j < n and body[j] in '+-':
            exp_neg = body[j] == '-'
            j += 1
        exp_digits = []
        while j < n and body[j] in _DIGITS:
            exp_digits.append(body[j])
            j += 1
        exponent = int(''.join(exp_digits)) if exp_digits else 0
        if exp_neg:
            exponent = -exponent
    if j != n:
        raise _BadField
    mantissa = int(''.join(digits)) if digits else 0
    if kind == 'I':
        return -mantissa if neg else mantissa
    scale = exponent - (after_point if point else d)
    return neg, mantissa, scale


def _decimal_to_binary(neg, mantissa, scale, target):
    """Correctly rounded conversion straight to the destination type; out of range fails."""
    if mantissa == 0:
        return -0.0 if neg else 0.0
    magnitude = len(str(mantissa)) + scale          # value < 10**magnitude
    limit, tiny = (40, -60) if target == 'f32' else (310, -340)
    if magnitude > limit:
        raise _BadField
    if magnitude < tiny:
        return -0.0 if neg else 0.0
    q = Fraction(mantissa) * Fraction(10) ** scale
    v = fraction_to_f32(q) if target == 'f32' else fraction_to_f64(q)
    if math.isinf(v):
        raise _BadField
    return -v if neg else v


def _read_text_item(record, pos, w, length):
    """Aw into a text variable of `length` characters; columns past the record are blanks."""
    field = record[pos:pos + w].ljust(w)
    if w >= length:
        return field[w - length:]
    return field + ' ' * (length - w)


def _numeric_field_chars(record, pos, w):
    """The characters of an Iw or Fw.d field and the position after it: the next w columns,
    ended early by a comma (which is consumed); nothing past the end of the record."""
    end, j, chars = pos + w, pos, []
    while j < end and j < len(record):
        if record[j] == ',':
            return ''.join(chars), j + 1
        chars.append(record[j])
        j += 1
    return ''.join(chars), end


def _read_integer_item(chars):
    value = parse_numeric_field(chars, 'I', 0)
    if not -2 ** 31 <= value < 2 ** 31:
        raise _BadField
    return value


def _read_real_item(chars, d, target):
    return _decimal_to_binary(*parse_numeric_field(chars, 'F', d), target)


def read_record(layout, record, targets):
    """Reads one record by a layout.  targets: per value item an int L (text variable of L
    characters) or 'i32', 'f32', 'f64'.  Raises ConversionFailure with the values read before the
    failing field."""
    items = []

    def flatten(seq):
        for it in seq:
            if it.kind == 'G':
                for _ in range(it.repeat):
                    flatten(it.items)
            else:
                items.append(it)
    flatten(parse_layout(layout))

    values, pos = [], 0
    for it in items:
        if len(values) == len(targets):
            break
        if it.kind == 'X':
            pos += it.w
        elif it.kind == 'A':
            values.append(_read_text_item(record, pos, it.w, targets[len(values)]))
            pos += it.w
        elif it.kind in 'IF':
            chars, pos = _numeric_field_chars(record, pos, it.w)
            try:
                if it.kind == 'I':
                    values.append(_read_integer_item(chars))
                else:
                    values.append(_read_real_item(chars, it.d, targets[len(values)]))
            except _BadField:
                raise ConversionFailure(values)
    return values


# ====================================================================== the program


class FatalError(Exception):
    def __init__(self, message, code):
        super().__init__(message)
        self.message, self.code = message, code


class EndOfConsoleInput(Exception):
    pass


class Stop(Exception):
    pass


class Console:
    def __init__(self, lines):
        self.out = []
        self.lines = lines
        self.next_line = 0
        self.behind_prompt = False

    def write_layout(self, layout, values=()):
        records, open_end = format_records(layout, list(values))
        for n, rec in enumerate(records):
            control, rest = rec[:1], rec[1:]
            if control == '0':
                self.out.append('\n')
            elif control == '1':
                self.out.append('\f')
            self.out.append(rest)
            if not (open_end and n == len(records) - 1):
                self.out.append('\n')
        self.behind_prompt = open_end

    def write_plain(self, text):
        self.out.append(text)

    def read_line(self):
        if self.next_line >= len(self.lines):
            raise EndOfConsoleInput
        line = self.lines[self.next_line]
        self.next_line += 1
        return line[:132]

    def text(self):
        return ''.join(self.out)


def split_dialogue(data):
    """Console lines: a line ends at LF (a CR before it dropped); a last line without LF counts."""
    text = data.decode('latin-1')
    parts = text.split('\n')
    if parts and parts[-1] == '':
        parts.pop()
    return [p[:-1] if p.endswith('\r') else p for p in parts]


def read_text_file_records(path):
    """Records of a text file: LF ends a line (CR before it dropped); control-Z ends its line,
    and at the start of a line ends the file."""
    with open(path, 'rb') as f:
        text = f.read().decode('latin-1')
    parts = text.split('\n')
    if parts and parts[-1] == '':
        parts.pop()
    records = []
    for p in parts:
        if p.endswith('\r'):
            p = p[:-1]
        z = p.find('\x1a')
        if z == 0:
            break
        if z > 0:
            p = p[:z]
        records.append(p)
    return records


def write_file_records(handle, layout, values=()):
    records, _ = format_records(layout, list(values))
    for rec in records:
        handle.write((rec + '\r\n').encode('latin-1'))


class Observation:
    __slots__ = ('time', 'magnitude', 'uncertainty', 'weighted_magnitude', 'centred_time')


class LightCurve:
    __slots__ = ('count', 'label', 'phase_text')


def same_file(a, b):
    if a == b:
        return True
    try:
        return os.path.exists(a) and os.path.exists(b) and os.path.samefile(a, b)
    except OSError:
        return False


class Program:
    PROMPT_FILE = "(' Enter input file name (CR to stop): '\\)"
    PROMPT_MENU = ("(' Enter CR to continue, N for new input file, X to stop, or file name to'/"
                   "' write output files: '\\)")
    SETTINGS_PROMPT = ("(6H0NLC =, I3, 9H   NTOT =, I4//' Enter fit order, period, scan increment,"
                       " scan length, and plot scale below'/' current values (No entry to leave "
                       "unchanged, negative fit order for period'/' scan, letter entry to display"
                       " solution):'/1X, I5, 2F10.5,  I5, F10.2)")
    SETTINGS_ENTRY = "(I5, 2F10.5, I5, F10.2)"
    OBS_ECHO = "(1X, F11.5, F7.3, F5.3)"
    OBS_RECORD = "(10X, F11.5, 7X, F6.3, F5.3)"
    HEADER_RECORD = "(A9, A12, 14X, A6)"
    PROGRESS = "(I3, F10.5, F8.5, 30A1, 2F9.7, I4, 3H of, I4)"
    # The coefficient records carry a blank spacing control of their own, so that every value
    # shows whole on the screen.
    REPORT = ("(6H0NLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,         7H   T0 =, F8.1/4H P =,"
              " F10.5, 8H   DSP =, F8.5, 7H   PE =, F9.7/ (1X, 10F7.4))")
    SOLUTION_FILE = ("(5HNLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,          7H   T0 =, F8.1/"
                     "3HP =, F11.6, 8H   DSP =, F8.5, 7H   PE =, F9.7/  (1HF, 9F8.4))")
    SOLUTION_CONSOLE = ("(6H NLC =, I3, 9H   NTOT =, I4, 9H   NFIT =, I3,         7H   T0 =, F8.1/"
                        "4H P =, F11.6, 8H   DSP =, F8.5, 7H   PE =, F9.7/ (2H F, 9F8.4))")
    PLOT_HEADER = ('(13H//pos 0 0 1 1/3H/ag/7H/st OFF/9H/sa m 1 2/9H/sa n 1 2/7H/sm OFF/6H/sc ON/'
                   '6H/sd ON/7H/sb OFF/9H/se x OFF/9H/se y OFF/8H/td "xy"/9H//abs_err/10H//half_err/'
                   '6H//lt ",I2,15Hth Order Fit" 2)')
    BLOCK_HEADER = ('(4H//nc/6H/sa m ,I2,2H 2/9H/sa n 1 2/6H/sm ON/7H/sc OFF/ 8H/se y ON/'
                    '9H/td "xye"/6H//lt ",A12,3H" 2)')
    PLOT_TRAILER = ('(4H//nc/23H/et x "U. T.  Hours, 24, F7.1, 1H"/5H/oa g/10H/oaam x ON/'
                    '11H/oaamm x ON/8H/ogs x h/26H/et y "Relative Magnitude"/9H/orr y ON/5H/oa g/'
                    '10H/oaam y ON/11H/oaamm y ON/8H/ogs y h/7H/et g ",A9,6H   P =,F9.5,7H Hours"/'
                    '8H/oll 0 0/7H/og OFF)')
    MODEL_LINE = "(F10.4, F8.4)"
    RESIDUAL_LINE = "(1X,F10.4,F8.4,F6.3,F12.5,3F7.3,F7.4,F7.3)"
    DATA_LINE = "(F10.4,F8.4,F6.3)"
    SUMMARY_FILE = "(A6, 2F10.3, 4X, A12)"
    SUMMARY_CONSOLE = ("(8H Phase =, A6, 12H  Mean Mag =, F7.3, 7H  DSP =, F8.5, 6H  PE =, F9.7,"
                       " 2X, A12)")

    def __init__(self, console):
        self.con = console
        self.name_field = ' ' * 16
        # observation set
        self.obs = []
        self.curves = []
        self.title = ' ' * 9
        self.t0 = 0.0
        self.weighted_mean_error = 0.0
        self.obs_name = None
        self.scan_name = None
        self.scan_file = None
        # settings
        self.fit_order = 4
        self.order_entry = 4
        self.shown_order = 4
        self.period = 10.0
        self.scan_increment = F32_0_01
        self.scan_length = 10
        self.plot_scale = 10.0
        self.scan_ratio = 0.0
        self.tolerance = 0.0
        # solution
        self.coefficients = [0.0] * 100
        self.parameter_count = 0
        self.dsp = 0.0
        self.pe = 0.0
        self.status = 0
        self.degrees_of_freedom = 0.0
        self.solution_valid = False
        self.reported_period = 0.0
        self.scatter_bar = [' '] * 30

    # ------------------------------------------------------------------ driver

    def run(self):
        state = self.ask_file_name
        try:
            while True:
                state = state()
        except EndOfConsoleInput:
            if self.con.behind_prompt:
                self.con.write_plain('\n')
        except Stop:
            pass
        self.close_scan_file()
        self.con.write_plain('Stop - Program terminated.\n')

    def close_scan_file(self):
        if self.scan_file is not None:
            self.scan_file.close()
            self.scan_file = None

    def ask_file_name(self):
        self.con.write_layout(self.PROMPT_FILE)
        line = self.con.read_line()
        self.name_field = read_record('(A16)', line, [16])[0]
        if not self.name_field.strip():
            raise Stop
        return self.load_observations

    def post_fit_menu(self):
        self.con.write_layout(self.PROMPT_MENU)
        line = self.con.read_line()
        self.name_field = read_record('(A12)', line, [16])[0]
        self.menu_line = line
        answer = self.name_field.rstrip()
        if answer == '':
            return self.settings_dialogue
        if answer in ('X', 'x'):
            self.close_scan_file()
            raise Stop
        if answer in ('N', 'n'):
            return self.ask_file_name
        return self.write_output_files

    # ------------------------------------------------------------------ loading

    def load_observations(self):
        field = list(self.name_field)
        # the part after the last "/" is named; the directory part stays as typed
        start = ''.join(field).rfind('/') + 1
        point = next((i for i in range(start, 15) if field[i] in '. '), None)
        if point is None or point >= 13:
            self.con.write_layout("(' File name too long: at most 12 characters before the"
                                  " extension%s')" % (', directory included' if start else ''))
            return self.ask_file_name
        if field[point] == ' ':
            field[point], field[point + 1] = '.', 'V'
        obs_name = ''.join(field).rstrip()
        if not os.path.isfile(obs_name):
            raise FatalError('File not found error in file ' + obs_name, 0)
        field[point + 1:point + 4] = 'SCN'
        scan_name = ''.join(field).rstrip()
        self.name_field = ''.join(field)
        if same_file(obs_name, scan_name):
            self.con.write_layout("(' Observation file and scan file would be the same: ',"
                                  " A%d)" % len(obs_name), [obs_name])
            return self.ask_file_name
        self.close_scan_file()
        self.obs_name, self.scan_name = obs_name, scan_name
        # an earlier scan file (any entry but a folder, a link itself) is kept as NAME~; an
        # empty one holds nothing and is only removed, so that NAME~ keeps the last real scan
        if os.path.isdir(scan_name) or os.path.isdir(scan_name + '~'):
            raise FatalError('Protected file error in file ' + scan_name, 0)
        if (os.path.isfile(scan_name) and not os.path.islink(scan_name)
                and os.path.getsize(scan_name) == 0):
            os.remove(scan_name)
        elif os.path.lexists(scan_name):
            os.replace(scan_name, scan_name + '~')
        self.scan_file = open(scan_name, 'xb')
        self.reset_settings()
        self.read_observation_file(obs_name)
        self.solution_valid = False
        if not self.obs:
            self.con.write_layout("(' No observation records in file ', A%d)" % len(obs_name),
                                  [obs_name])
            return self.ask_file_name
        return self.settings_dialogue

    def reset_settings(self):
        self.fit_order = 4
        self.order_entry = 4
        self.period = 10.0
        self.scan_increment = F32_0_01
        self.scan_length = 10
        self.plot_scale = 10.0
        self.tolerance = 0.0

    def read_observation_file(self, name):
        self.obs, self.curves = [], []
        self.title = ' ' * 9
        pending_label, pending_phase = ' ' * 12, ' ' * 6
        curve_started = False
        weight_sum = 0.0
        weighted_time_sum = 0.0
        for line in read_text_file_records(name):
            record = read_record('(A80)', line, [80])[0]
            if record[0] != 'V':
                self.con.write_layout('(1X, A80)', [record])
                if record[0] == 'X':
                    continue
                if record[0] == '*':
                    break
                curve_started = False
                self.title, pending_label, pending_phase = read_record(
                    self.HEADER_RECORD, record, [9, 12, 6])
                continue
            if not curve_started:
                curve_started = True
                curve = LightCurve()
                curve.count, curve.label, curve.phase_text = 0, pending_label, pending_phase
                self.curves.append(curve)
            self.curves[-1].count += 1
            try:
                time, magnitude, uncertainty = read_record(
                    self.OBS_RECORD, record, ['f64', 'f32', 'f32'])
            except ConversionFailure:
                raise FatalError('Operation error in runtime', 1236)
            if not uncertainty > 0.0:
                uncertainty = F32_0_01
            weight = (Ext(1) / (Ext(uncertainty) * Ext(uncertainty))).f32()
            weighted_time_sum = (Ext(weighted_time_sum) + Ext(weight) * Ext(time)).f64()
            weight_sum = add32(weight_sum, weight)
            self.con.write_layout(self.OBS_ECHO, [time, magnitude, uncertainty])
            o = Observation()
            o.time, o.magnitude, o.uncertainty = time, magnitude, uncertainty
            o.weighted_magnitude = div32(magnitude, uncertainty)
            self.obs.append(o)
        if not self.obs:
            return
        mean_time = (Ext(weighted_time_sum) / Ext(weight_sum)).f64()
        self.t0 = (Ext(nint(Ext(mean_time) + Ext(0.5))) - Ext(0.5)).f64()
        for o in self.obs:
            o.centred_time = (Ext(o.time) - Ext(self.t0)).f64()
        self.weighted_mean_error = (Ext(1) / Ext(weight_sum)).sqrt().f32()

    # ------------------------------------------------------------------ settings dialogue

    def settings_dialogue(self):
        if self.order_entry < 0:
            self.shown_order = self.order_entry
        elif self.order_entry > 0:
            self.shown_order = self.fit_order
        self.con.write_layout(self.SETTINGS_PROMPT, [
            len(self.curves), len(self.obs), self.shown_order, self.period,
            self.scan_increment, self.scan_length, self.plot_scale])
        line = self.con.read_line()
        try:
            order, period, increment, length, scale = read_record(
                self.SETTINGS_ENTRY, line, ['i32', 'f64', 'f64', 'i32', 'f32'])
        except ConversionFailure as failure:
            if failure.values_read:
                self.order_entry = failure.values_read[0]
            return self.solution_report
        self.order_entry = order
        if self.order_entry == 0:
            self.order_entry = self.shown_order
        if self.order_entry < 0:
            self.fit_order = -self.order_entry
            if period > 0:
                self.period = period
            if increment != 0:
                self.scan_increment = increment
            self.scan_ratio = (Ext(1) + Ext(2) * Ext(self.scan_increment)
                               / Ext(self.period)).f64()
        else:
            if self.order_entry > 0:
                self.fit_order = self.order_entry
            if period > 0:
                self.period = period
            if increment > 0:
                self.scan_increment = increment
            elif increment < 0:
                self.scan_increment = 0.0
        if length > 0:
            self.scan_length = length
        if scale > 0:
            self.plot_scale = scale
        return self.fit_run

    # ------------------------------------------------------------------ fit run

    def fit_run(self):
        bar_factor = div32(30.0, self.plot_scale)
        steps = self.scan_length
        for step in range(1, steps + 1):
            if not self.period > 0:
                self.con.write_layout("(' Period must be positive - fit run ended.')")
                self.solution_valid = False
                break
            status, scaled_pe = self.fit_once()
            if status != 0:
                self.con.write_layout("(' INVERSION ERROR =', I3)", [status])
                self.solution_valid = False
                break
            self.solution_valid = True
            position = 0
            if math.isfinite(self.dsp):
                product = (Ext(bar_factor) * Ext(self.dsp)).f32()
                v = (Ext(product) + Ext(0.5)).f32()
                v = 0.0 if v != v else min(max(v, 0.0), 30.0)
                position = int(v)
            if position >= 1:
                self.scatter_bar[position - 1] = '+'
            write_file_records(self.scan_file, '(2F9.5)', [self.period, self.dsp])
            self.con.write_layout(self.PROGRESS, [self.fit_order, self.period, self.dsp]
                                  + self.scatter_bar
                                  + [self.pe, scaled_pe, step, self.scan_length])
            if position >= 1:
                self.scatter_bar[position - 1] = ' '
            if self.scan_increment == 0:
                self.fit_order += 1
            if self.order_entry < 0:
                self.scan_increment = (Ext(self.scan_increment) * Ext(self.scan_ratio)).f64()
            self.period = (Ext(self.period) + Ext(self.scan_increment)).f64()
        return self.settings_dialogue

    def fit_once(self):
        """One fit at the current period and order; returns (status, scaledPE)."""
        ntot, nlc, order = len(self.obs), len(self.curves), self.fit_order
        period_days = (Ext(self.period) / Ext(24)).f64()
        count = nlc + 2 * order
        self.parameter_count = count
        dof = float(r32(float(ntot - count)))
        self.degrees_of_freedom = dof
        pe_factor = (Ext(0.5) / Ext(dof) + Ext(1)).f32()
        harmonics = max(order, 0)
        columns = nlc + 2 * harmonics
        matrix = [0.0] * (ntot * columns)
        rhs = [o.weighted_magnitude for o in self.obs]
        i = 0
        for curve_number, curve in enumerate(self.curves):
            for _ in range(curve.count):
                o = self.obs[i]
                sigma = o.uncertainty
                matrix[curve_number * ntot + i] = recip32(sigma)
                x = (Ext(o.centred_time) / Ext(period_days)).f64()
                f = x - math.trunc(x)
                phi = (Ext(f) * Ext(TWO_PI_64)).f32()
                for k in range(1, harmonics + 1):
                    theta = r32(k * phi)
                    matrix[(nlc + 2 * k - 2) * ntot + i] = div32(sin32(theta), sigma)
                    matrix[(nlc + 2 * k - 1) * ntot + i] = div32(cos32(theta), sigma)
                i += 1
        if count > len(self.coefficients):
            self.coefficients.extend([0.0] * (count - len(self.coefficients)))
        work = [0.0] * (2 * max(count, 0) + 2)
        pivots = [0] * (max(count, 0) + 1)
        status = solve_least_squares(matrix, rhs, ntot, count, 1, self.coefficients, pivots,
                                     self.tolerance, work)
        self.status = status
        if status != 0:
            return status, 0.0
        self.dsp = (Ext(work[0]) / Ext(dof)).sqrt().f32()
        self.pe = mul32(self.dsp, self.weighted_mean_error)
        return 0, mul32(self.pe, pe_factor)

    # ------------------------------------------------------------------ report

    def solution_report(self):
        self.reported_period = (Ext(self.period) - Ext(self.scan_increment)).f64()
        if self.scan_increment == 0:
            self.fit_order -= 1
        values = [len(self.curves), len(self.obs), self.fit_order, self.t0,
                  self.reported_period]
        if self.solution_valid:
            values += [self.dsp, self.pe] + self.coefficients[:max(self.parameter_count, 0)]
        else:
            values += [0.0, 0.0]
        self.con.write_layout(self.REPORT, values)
        return self.post_fit_menu

    # ------------------------------------------------------------------ output file set

    def make_output_names(self):
        field = list(self.name_field)
        start = ''.join(field).rfind('/') + 1
        point = next(i for i in range(start, 13) if field[i] in '. ')
        if field[point] == ' ':
            field[point:point + 4] = '.CMP'
        result = ''.join(field).rstrip()
        field[point + 1:point + 4] = 'FAZ'
        return result, ''.join(field).rstrip(), ''.join(field)

    def write_output_files(self):
        if not self.solution_valid:
            self.con.write_layout("(' No solution to write - make a fit first.')")
            return self.settings_dialogue
        # the whole typed line: a path cut to 12 characters would name another folder
        typed = self.menu_line
        if '/' in typed and len(typed.split(' ', 1)[0]) > 12:
            self.con.write_layout("(' File name too long: at most 12 characters, directory"
                                  " included')")
            return self.post_fit_menu
        start = self.name_field.rfind('/') + 1
        if self.name_field[start] in '. ':
            self.con.write_layout("(' No file name before the extension - not written.')")
            return self.post_fit_menu
        result_name, summary_name, field = self.make_output_names()
        if same_file(result_name, summary_name):
            self.con.write_layout("(' Result file and summary file would be the same: ', A%d)"
                                  % len(result_name), [result_name])
            return self.post_fit_menu
        for name in (result_name, summary_name):
            if same_file(name, self.obs_name) or same_file(name, self.scan_name):
                self.con.write_layout("(' File in use, not overwritten: ', A%d)" % len(name),
                                      [name])
                return self.post_fit_menu
        # an existing entry is kept as NAME~ (never over a file in use); a folder under either
        # name is refused before anything changes
        for name in (result_name, summary_name):
            if os.path.lexists(name) and (same_file(name + '~', self.obs_name)
                                         or same_file(name + '~', self.scan_name)):
                self.con.write_layout("(' File in use, not overwritten: ', A%d)"
                                      % (len(name) + 1), [name + '~'])
                return self.post_fit_menu
        for name in (result_name, summary_name):
            if os.path.isdir(name) or os.path.isdir(name + '~'):
                raise FatalError('Protected file error in file ' + name, 0)
        result, summary = io.BytesIO(), io.BytesIO()
        self.name_field = field
        self.output_pass(result, summary)
        for name, text in ((result_name, result), (summary_name, summary)):
            if os.path.lexists(name):
                os.replace(name, name + '~')
        for name, text in ((result_name, result), (summary_name, summary)):
            with open(name, 'xb') as out:
                out.write(text.getvalue())
        return self.settings_dialogue

    def output_pass(self, result, summary):
        nlc, ntot, order = len(self.curves), len(self.obs), self.fit_order
        c = self.coefficients
        solution = [nlc, ntot, order, self.t0, self.reported_period, self.dsp, self.pe] \
            + c[:self.parameter_count]
        write_file_records(result, self.SOLUTION_FILE, solution)
        self.con.write_layout(self.SOLUTION_CONSOLE, solution)
        write_file_records(result, self.PLOT_HEADER, [order])
        period_hours = r32(self.reported_period)
        period_days = (Ext(self.reported_period) / Ext(24)).f64()
        self.write_model_curve(result, period_hours)
        starts = []
        first = 0
        for curve in self.curves:
            starts.append(first)
            first += curve.count
        for L in range(nlc, 0, -1):
            curve = self.curves[L - 1]
            write_file_records(result, self.BLOCK_HEADER, [nlc - L + 2, curve.label])
            s_sum, w_sum = 0.0, 0.0
            for i in range(starts[L - 1], starts[L - 1] + curve.count):
                s_sum, w_sum = self.write_observation_lines(
                    result, self.obs[i], c[L - 1], period_hours, period_days, s_sum, w_sum)
            self.write_light_curve_summary(summary, curve, c[L - 1], s_sum, w_sum,
                                           self.obs[starts[L - 1]])
        write_file_records(result, self.PLOT_TRAILER, [self.t0, self.title, period_hours])

    def fourier_sum(self, phi):
        nlc, h = len(self.curves), 0.0
        c = self.coefficients
        for k in range(1, self.fit_order + 1):
            theta = r32(k * phi)
            a, b = c[nlc + 2 * k - 2], c[nlc + 2 * k - 1]
            h = (Ext(h) + (Ext(a) * Ext(sin32(theta)) + Ext(b) * Ext(cos32(theta)))).f32()
        return h

    def write_model_curve(self, result, period_hours):
        phi, x = 0.0, 0.0
        dx = mul32(F32_0_005, period_hours)
        for _ in range(221):
            write_file_records(result, self.MODEL_LINE, [x, self.fourier_sum(phi)])
            x = add32(x, dx)
            phi = add32(phi, F32_PHASE_STEP)

    def write_observation_lines(self, result, o, zero_point, period_hours, period_days,
                                s_sum, w_sum):
        q = (Ext(o.centred_time) / Ext(period_days)).f64()
        f = r32(q - math.trunc(q))
        if f < 0:
            f = add32(f, 1.0)
        phi = (Ext(f) * Ext(TWO_PI_64)).f32()
        x = mul32(f, period_hours)
        model = add32(zero_point, self.fourier_sum(phi))
        residual = sub32(o.magnitude, model)
        z = div32(residual, o.uncertainty)
        s_sum = mad32(s_sum, z, z)
        sigma = o.uncertainty
        w_sum = (Ext(w_sum) + Ext(1) / (Ext(sigma) * Ext(sigma))).f32()
        y = sub32(o.magnitude, zero_point)
        self.con.write_layout(self.RESIDUAL_LINE,
                              [x, y, sigma, o.time, o.magnitude, model, residual, z, f])
        write_file_records(result, self.DATA_LINE, [x, y, sigma])
        if f <= F32_0_1:
            write_file_records(result, self.DATA_LINE, [add32(x, period_hours), y, sigma])
        return s_sum, w_sum

    def write_light_curve_summary(self, summary, curve, zero_point, s_sum, w_sum, first_obs):
        n = curve.count
        if n >= 2:
            radicand = (Ext(len(self.obs)) * Ext(s_sum) / Ext(n - 1)
                        / Ext(self.degrees_of_freedom)).f32()
            dsp = sqrt32(radicand)
            pe = (Ext(dsp) / Ext(w_sum).sqrt()).f32()
        else:
            dsp, pe = 1.0, first_obs.uncertainty
        write_file_records(summary, self.SUMMARY_FILE,
                           [curve.phase_text, zero_point, pe, curve.label])
        self.con.write_layout(self.SUMMARY_CONSOLE,
                              [curve.phase_text, zero_point, dsp, pe, curve.label])


def nint(e):
    """Nearest whole number of an extended value, halves away from zero."""
    v = e.v
    r = math.floor(abs(v) + Fraction(1, 2))
    return -r if v < 0 else r


# ====================================================================== least-squares solver
#
# Arrays are 0-based Python lists; the comments use the 1-based indices of the algorithm.
# A(i, j) is a[(j - 1) * m + i - 1], B(i, l) is b[(l - 1) * m + i - 1], X(j, l) is
# x[(l - 1) * n + j - 1], W(k) is w[k - 1] and P(k) is pivots[k] (pivots[0] unused).


def _initial_norms(a, m, n, pivots, w):
    """Step 2: squared column norms; returns (maximum, pivot column)."""
    maximum, p = 0.0, 0
    for j in range(1, n + 1):
        pivots[j] = j
        s = 0.0
        base = (j - 1) * m
        for i in range(m):
            v = a[base + i]
            s = mad32(s, v, v)
        w[j - 1] = s
        if sub32(s, maximum) > 0:
            maximum, p = s, j
    return maximum, p


def _interchange(a, m, w, k, p):
    """Step 4a: exchange W(k), W(p) and rows k..M of columns k and p."""
    w[k - 1], w[p - 1] = w[p - 1], w[k - 1]
    ck, cp = (k - 1) * m, (p - 1) * m
    for i in range(k - 1, m):
        a[ck + i], a[cp + i] = a[cp + i], a[ck + i]


def _active_norm(a, m, k):
    """Step 4b for k >= 2: the norm of rows k..M of column k."""
    ck = (k - 1) * m
    s = 0.0
    for i in range(k - 1, m):
        v = a[ck + i]
        s = mad32(s, v, v)
    return sqrt32(s)


def _householder_vector(a, m, n, w, k, sigma):
    """Steps 4c and 4e: the sign of sigma, u_k in column k, R(k, k) in W(N + k); returns beta."""
    ck = (k - 1) * m
    h = a[ck + k - 1]
    if h < 0:
        sigma = -sigma
    a[ck + k - 1] = add32(h, sigma)
    w[n + k - 1] = -sigma
    return recip_prod32(sigma, a[ck + k - 1])


def _reflect(a, m, k, beta, target, offset):
    """Applies I - beta u_k u_k^T to rows k..M of the column that starts at target[offset]."""
    ck = (k - 1) * m
    t = 0.0
    for i in range(k - 1, m):
        t = mad32(t, a[ck + i], target[offset + i])
    t = mul32(beta, t)
    for i in range(k - 1, m):
        target[offset + i] = mad32(target[offset + i], -a[ck + i], t)


def _update_remaining_columns(a, m, n, w, k, beta):
    """Step 4f: reflect columns k+1..N, downdate their squared norms, choose the next pivot."""
    maximum, p = 0.0, k + 1
    for j in range(k + 1, n + 1):
        cj = (j - 1) * m
        _reflect(a, m, k, beta, a, cj)
        akj = a[cj + k - 1]
        w[j - 1] = mad32(w[j - 1], -akj, akj)
        if sub32(w[j - 1], maximum) > 0:
            maximum, p = w[j - 1], j
    return p


def _back_substitute(a, b, m, n, nrhs, x, pivots, w):
    """Step 5: solve R x = B(1..N) while undoing the interchanges in reverse order."""
    r = recip32(w[2 * n - 1])
    for l in range(nrhs):
        x[l * n + n - 1] = mul32(r, b[l * m + n - 1])
    for k in range(n - 1, 0, -1):
        r = recip32(w[n + k - 1])
        d = pivots[k]
        for l in range(nrhs):
            t = b[l * m + k - 1]
            for j in range(k + 1, n + 1):
                t = mad32(t, -a[(j - 1) * m + k - 1], x[l * n + j - 1])
            x[l * n + k - 1] = x[l * n + d - 1]
            x[l * n + d - 1] = mul32(r, t)


def _residual_sums(b, m, n, nrhs, w):
    """Step 6: W(l) = sum of B(i, l)^2 over i = N+1..M."""
    for l in range(nrhs):
        s = 0.0
        for i in range(n, m):
            v = b[l * m + i]
            s = mad32(s, v, v)
        w[l] = s


def solve_least_squares(a, b, m, n, nrhs, x, pivots, tolerance, w):
    """Householder triangularisation with column pivoting, every stored value 32-bit.
    a: M x N by columns; b: M x L; x: N x L; pivots: N + 1 integers; w: max(2N, L) reals.
    Returns the status: 0, -2 (M < N), -1 (all columns zero) or the rank found."""
    if m < n:                                                   # step 1
        return -2
    maximum, p = _initial_norms(a, m, n, pivots, w)             # step 2
    if not maximum > 0:                                         # step 3
        return -1
    sigma = sqrt32(maximum)
    tau = mul32(abs(tolerance), sigma)
    for k in range(1, n + 1):                                   # step 4
        if p > k:
            _interchange(a, m, w, k, p)
        if k >= 2:
            sigma = _active_norm(a, m, k)
        if not sub32(sigma, tau) > 0:
            return k - 1
        pivots[p] = pivots[k]                                   # step 4d, also when p = k
        pivots[k] = p
        beta = _householder_vector(a, m, n, w, k, sigma)
        if k < n:
            p = _update_remaining_columns(a, m, n, w, k, beta)
        for l in range(nrhs):                                   # step 4g
            _reflect(a, m, k, beta, b, l * m)
    _back_substitute(a, b, m, n, nrhs, x, pivots, w)            # step 5
    _residual_sums(b, m, n, nrhs, w)                            # step 6 (M = N gives 0.0)
    return 0


# ====================================================================== entry


def main():
    parser = argparse.ArgumentParser(description=__doc__.split('\n')[0])
    parser.add_argument('--dir', required=True, help='working directory of the run')
    parser.add_argument('--dialogue', required=True, help='file of the lines typed')
    args = parser.parse_args()
    with open(args.dialogue, 'rb') as f:
        lines = split_dialogue(f.read())
    os.chdir(args.dir)
    console = Console(lines)
    program = Program(console)
    try:
        program.run()
    except FatalError as e:
        program.close_scan_file()
        sys.stdout.buffer.write(console.text().encode('latin-1'))
        sys.stdout.buffer.flush()
        sys.stderr.write('? Error: %s\n  Error Code%5d\n' % (e.message, e.code))
        sys.exit(1)
    sys.stdout.buffer.write(console.text().encode('latin-1'))
    sys.stdout.buffer.flush()


if __name__ == '__main__':
    main()
