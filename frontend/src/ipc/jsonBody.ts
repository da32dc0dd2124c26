// The body of a JSON call: the JSON text of its arguments as UTF-8 bytes.

const encoder = new TextEncoder();

/**
 * The text as UTF-8, the bytes a string body would be sent as. A string body of megabytes costs the
 * page several times what encodeInto does, and encodeInto into a buffer of the final size beats
 * encode(); text that is not all ASCII needs a second, larger buffer for the rest.
 */
export function utf8(text: string): Uint8Array {
  const ascii = new Uint8Array(text.length);
  const first = encoder.encodeInto(text, ascii);
  if (first.read === text.length) return ascii.subarray(0, first.written);
  // At most three bytes for each UTF-16 unit left.
  const bytes = new Uint8Array(first.written + (text.length - first.read) * 3);
  bytes.set(ascii.subarray(0, first.written));
  const rest = encoder.encodeInto(text.slice(first.read), bytes.subarray(first.written));
  return bytes.subarray(0, first.written + rest.written);
}

/** A list made by byteList: a copy of the bytes it was made from, and its JSON text. */
interface EncodedList {
  bytes: Uint8Array;
  json: Uint8Array;
}

const encodedLists = new WeakMap<readonly unknown[], EncodedList>();

const [COMMA, OPEN, CLOSE, ZERO] = [0x2c, 0x5b, 0x5d, 0x30];

/**
 * The bytes as a list of numbers, 0 to 255, with its JSON text made at once for every call that
 * sends the list: a picture of megabytes is millions of numbers, which JSON.stringify would spell
 * out again at each call.
 */
export function byteList(data: Uint8Array): number[] {
  const list = new Array<number>(data.length);
  // "[", at most three digits and a comma a byte, "]".
  const json = new Uint8Array(2 + data.length * 4);
  let at = 0;
  json[at++] = OPEN;
  for (let i = 0; i < data.length; i++) {
    const byte = data[i];
    list[i] = byte;
    if (i > 0) json[at++] = COMMA;
    if (byte >= 100) json[at++] = ZERO + Math.floor(byte / 100);
    if (byte >= 10) json[at++] = ZERO + (Math.floor(byte / 10) % 10);
    json[at++] = ZERO + (byte % 10);
  }
  json[at++] = CLOSE;
  encodedLists.set(list, { bytes: data.slice(), json: json.subarray(0, at) });
  return list;
}

// Nothing keeps a caller from changing the list, so its text is used only while it still holds
// the bytes it was made from: comparing costs a fraction of spelling it out again. (Freezing it
// would do, but takes WebKit seconds for millions of numbers.)
function textOf(list: readonly unknown[]): Uint8Array | undefined {
  const encoded = encodedLists.get(list);
  const bytes = encoded?.bytes;
  if (!encoded || !bytes || bytes.length !== list.length) return undefined;
  for (let i = 0; i < bytes.length; i++) if (list[i] !== bytes[i]) return undefined;
  return encoded.json;
}

/**
 * The JSON text of the value as UTF-8, with the text of every byte list made by byteList taken as
 * it was made while the list is unchanged. Each list is replaced by a marker while the rest is encoded, then the marker by the
 * list's text; should the text hold the marker anywhere else, the value is encoded plainly.
 */
export function jsonBody(value: unknown): Uint8Array {
  const lists: Uint8Array[] = [];
  let marker: string | undefined;
  const text = JSON.stringify(value, (_key, member: unknown) => {
    const encoded = Array.isArray(member) ? textOf(member) : undefined;
    if (!encoded) return member;
    lists.push(encoded);
    return (marker ??= `byte list ${crypto.randomUUID()}`);
  });
  if (marker === undefined) return utf8(text);
  const parts = text.split(JSON.stringify(marker)).map(utf8);
  if (parts.length !== lists.length + 1) return utf8(JSON.stringify(value));
  const size = parts.reduce((sum, part) => sum + part.length, 0);
  const body = new Uint8Array(lists.reduce((sum, list) => sum + list.length, size));
  let at = 0;
  parts.forEach((part, k) => {
    body.set(part, at);
    at += part.length;
    if (k < lists.length) {
      body.set(lists[k], at);
      at += lists[k].length;
    }
  });
  return body;
}
