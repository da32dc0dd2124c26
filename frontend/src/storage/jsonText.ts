/**
 * The JSON text of a value, as `JSON.stringify(value, null, indent)` writes it, with `undefined`
 * written as null. A value nested deeper than the engine's own writer can follow (it throws a
 * RangeError) is written by a loop instead, so whatever was read can be written back; in it, what
 * lies deeper than `MAX_INDENTED_LEVELS` is written without line breaks, since indenting thousands
 * of levels would make a text longer than a string can be.
 */
export function jsonText(value: unknown, indent = 0): string {
  try {
    return JSON.stringify(value === undefined ? null : value, null, indent) ?? 'null';
  } catch (error) {
    if (!(error instanceof RangeError)) throw error;
    return deepJsonText(value, indent);
  }
}

const MAX_INDENTED_LEVELS = 100;

interface Frame {
  value: object;
  isList: boolean;
  members: [string, unknown][];
  at: number;
  written: number;
  level: number;
}

function serialised(value: unknown, key: string): unknown {
  const toJSON = (value as { toJSON?: unknown } | null | undefined)?.toJSON;
  return typeof toJSON === 'function' ? toJSON.call(value, key) : value;
}

function isNothing(value: unknown): boolean {
  return value === undefined || typeof value === 'function' || typeof value === 'symbol';
}

function isContainer(value: unknown): value is object {
  return (
    typeof value === 'object' &&
    value !== null &&
    !(value instanceof Number || value instanceof String || value instanceof Boolean)
  );
}

function deepJsonText(root: unknown, indent: number): string {
  const gap = ' '.repeat(indent);
  const out: string[] = [];
  const stack: Frame[] = [];
  const open = new Set<object>();

  const put = (value: unknown, level: number) => {
    if (!isContainer(value)) {
      out.push(isNothing(value) ? 'null' : JSON.stringify(value));
      return;
    }
    if (open.has(value)) throw new TypeError('Converting circular structure to JSON');
    const isList = Array.isArray(value);
    const members: [string, unknown][] = isList
      ? (value as unknown[]).map((member, i) => [String(i), member])
      : Object.keys(value).map((key) => [key, (value as Record<string, unknown>)[key]]);
    open.add(value);
    stack.push({ value, isList, members, at: 0, written: 0, level });
    out.push(isList ? '[' : '{');
  };

  put(serialised(root, ''), 0);
  const breaks = (level: number) => indent > 0 && level <= MAX_INDENTED_LEVELS;
  while (stack.length > 0) {
    const frame = stack[stack.length - 1];
    if (frame.at === frame.members.length) {
      if (frame.written > 0 && breaks(frame.level + 1)) out.push('\n' + gap.repeat(frame.level));
      out.push(frame.isList ? ']' : '}');
      open.delete(frame.value);
      stack.pop();
      continue;
    }
    const [key, raw] = frame.members[frame.at++];
    const value = serialised(raw, key);
    if (!frame.isList && isNothing(value)) continue;
    const broken = breaks(frame.level + 1);
    out.push((frame.written++ > 0 ? ',' : '') + (broken ? '\n' + gap.repeat(frame.level + 1) : ''));
    if (!frame.isList) out.push(JSON.stringify(key) + (broken ? ': ' : ':'));
    put(value, frame.level + 1);
  }
  return out.join('');
}
