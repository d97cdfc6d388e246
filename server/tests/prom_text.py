"""A strict reader of the Prometheus text exposition format (version 0.0.4).

It refuses what a lenient scraper would let through: samples before their TYPE, a family split
in two, names or labels outside the grammar, bad escapes, duplicate series, counters without
_total, histograms whose buckets do not rise to +Inf or disagree with _count.
"""
import math
import re

NAME = re.compile(r'[a-zA-Z_:][a-zA-Z0-9_:]*\Z')
LABEL = re.compile(r'[a-zA-Z_][a-zA-Z0-9_]*\Z')
TYPES = {'counter', 'gauge', 'histogram', 'summary', 'untyped'}


class ExpositionError(ValueError):
    pass


def _value(text, line):
    if text in ('+Inf', 'Inf'):
        return math.inf
    if text == '-Inf':
        return -math.inf
    if text == 'NaN':
        return math.nan
    if not re.fullmatch(r'[-+]?(\d+\.?\d*|\.\d+)([eE][-+]?\d+)?', text):
        raise ExpositionError(f'not a number: {text!r} in {line!r}')
    return float(text)


def _labels(text, line):
    """Parses the inside of {...}; returns a tuple of (name, value) in order."""
    out = []
    i = 0
    while i < len(text):
        m = re.match(r'([a-zA-Z_][a-zA-Z0-9_]*)="', text[i:])
        if not m:
            raise ExpositionError(f'bad label at {text[i:]!r} in {line!r}')
        name = m.group(1)
        i += m.end()
        value = []
        while True:
            if i >= len(text):
                raise ExpositionError(f'unterminated label value in {line!r}')
            c = text[i]
            if c == '\\':
                if i + 1 >= len(text) or text[i + 1] not in '\\"n':
                    raise ExpositionError(f'bad escape in {line!r}')
                value.append({'\\': '\\', '"': '"', 'n': '\n'}[text[i + 1]])
                i += 2
            elif c == '"':
                i += 1
                break
            elif c == '\n':
                raise ExpositionError(f'newline in a label value in {line!r}')
            else:
                value.append(c)
                i += 1
        if any(n == name for n, _ in out):
            raise ExpositionError(f'label {name} twice in {line!r}')
        out.append((name, ''.join(value)))
        if i < len(text):
            if text[i] != ',':
                raise ExpositionError(f'expected , in {line!r}')
            i += 1
    return tuple(out)


def parse(text):
    """Returns {family: {'type', 'help', 'samples': {(name, labels): value}}}."""
    if not text.endswith('\n'):
        raise ExpositionError('the exposition must end with a newline')
    families = {}
    current = None
    closed = set()
    seen = set()
    for line in text[:-1].split('\n'):
        if line == '':
            raise ExpositionError('empty line')
        if line.startswith('#'):
            m = re.fullmatch(r'# (HELP|TYPE) (\S+) ?(.*)', line)
            if not m:
                if line.startswith('# HELP') or line.startswith('# TYPE'):
                    raise ExpositionError(f'bad comment {line!r}')
                continue
            kind, name, rest = m.groups()
            if not NAME.match(name):
                raise ExpositionError(f'bad metric name {name!r}')
            if name != current:
                if name in closed or name in families:
                    if name in closed:
                        raise ExpositionError(f'family {name} appears twice')
                if current is not None:
                    closed.add(current)
                current = name
                families.setdefault(name, {'type': None, 'help': None, 'samples': {}})
            fam = families[name]
            if kind == 'TYPE':
                if rest not in TYPES:
                    raise ExpositionError(f'unknown type {rest!r}')
                if fam['type'] is not None or fam['samples']:
                    raise ExpositionError(f'TYPE of {name} late or twice')
                fam['type'] = rest
            else:
                if fam['help'] is not None:
                    raise ExpositionError(f'HELP of {name} twice')
                fam['help'] = rest
            continue
        m = re.fullmatch(r'([a-zA-Z_:][a-zA-Z0-9_:]*)(\{(.*)\})? (\S+)( -?\d+)?', line)
        if not m:
            raise ExpositionError(f'bad sample line {line!r}')
        name, _, inner, value, _ts = m.groups()
        labels = _labels(inner, line) if inner else ()
        if current is None:
            raise ExpositionError(f'sample before any TYPE: {line!r}')
        fam = families[current]
        ftype = fam['type']
        if ftype is None:
            raise ExpositionError(f'sample of {current} before its TYPE')
        allowed = {current}
        if ftype == 'histogram':
            allowed = {current + '_bucket', current + '_sum', current + '_count'}
        if name not in allowed:
            raise ExpositionError(f'sample {name} inside family {current}')
        key = (name, labels)
        if key in seen:
            raise ExpositionError(f'duplicate series {line!r}')
        seen.add(key)
        fam['samples'][key] = _value(value, line)
    for name, fam in families.items():
        _check_family(name, fam)
    return families


def _check_family(name, fam):
    if fam['type'] == 'counter':
        if not name.endswith('_total'):
            raise ExpositionError(f'counter {name} without _total')
        for key, v in fam['samples'].items():
            if v < 0 or math.isnan(v):
                raise ExpositionError(f'counter {key} is {v}')
    if fam['type'] != 'histogram':
        return
    groups = {}
    for (sample, labels), v in fam['samples'].items():
        base = tuple(l for l in labels if l[0] != 'le')
        g = groups.setdefault(base, {'buckets': [], 'sum': None, 'count': None})
        if sample.endswith('_bucket'):
            le = [l[1] for l in labels if l[0] == 'le']
            if len(le) != 1:
                raise ExpositionError(f'bucket of {name} without le')
            g['buckets'].append((_value(le[0], le[0]), v))
        elif sample.endswith('_sum'):
            g['sum'] = v
        else:
            g['count'] = v
    for base, g in groups.items():
        b = g['buckets']
        if not b or b[-1][0] != math.inf:
            raise ExpositionError(f'{name}{base}: the last bucket is not +Inf')
        if [x[0] for x in b] != sorted(x[0] for x in b):
            raise ExpositionError(f'{name}{base}: buckets out of order')
        if any(b[i][1] > b[i + 1][1] for i in range(len(b) - 1)):
            raise ExpositionError(f'{name}{base}: buckets not cumulative')
        if g['count'] is None or g['sum'] is None or g['count'] != b[-1][1]:
            raise ExpositionError(f'{name}{base}: _count missing or not the +Inf bucket')


def value(families, family, sample=None, **labels):
    """The value of one series; missing is an error."""
    fam = families[family]
    want = sample or family
    for (name, ls), v in fam['samples'].items():
        if name == want and dict(ls) == {k: str(x) for k, x in labels.items()}:
            return v
    raise KeyError(f'{want}{labels}')
