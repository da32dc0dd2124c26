import { jsonBody } from './jsonBody';

// The page's one way to the host: POST <origin>/__ipc/<command>. The host answers 200 with the JSON
// result, or 400 with a JSON value that becomes the bare rejection reason.
export type InvokeArgs = Record<string, unknown> | ArrayBuffer | Uint8Array | Blob;

const LARGE_BODY = 1 << 20;

export async function invoke<T = unknown>(command: string, args: InvokeArgs = {}): Promise<T> {
  let body: BodyInit;
  let contentType: string;
  if (args instanceof Blob) {
    // WebKit's custom-scheme body reader crashes on Blob bodies: send the bytes instead.
    body = await args.arrayBuffer();
    contentType = 'application/octet-stream';
  } else if (args instanceof ArrayBuffer || args instanceof Uint8Array) {
    body = args as BodyInit;
    contentType = 'application/octet-stream';
  } else {
    const bytes = jsonBody(args);
    // fetch() copies the body on the main thread as well: for megabytes, in a task of its own.
    if (bytes.length > LARGE_BODY) await new Promise((resolve) => setTimeout(resolve));
    body = bytes as BodyInit;
    contentType = 'application/json';
  }
  const response = await fetch(`${window.location.origin}/__ipc/${encodeURIComponent(command)}`, {
    method: 'POST',
    headers: { 'Content-Type': contentType },
    body,
  });
  const text = await response.text();
  const value: unknown = text === '' ? null : JSON.parse(text);
  if (!response.ok) throw value;
  return value as T;
}
