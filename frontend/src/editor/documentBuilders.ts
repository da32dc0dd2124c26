// Tiny builders of stored editor documents for tests, so a case reads like the page it describes.
export const text = (value: string, marks?: unknown[]) => ({
  type: 'text',
  text: value,
  ...(marks && { marks }),
});
const node = (type: string) => (...content: unknown[]) => ({ type, content });
export const doc = node('doc');
export const p = node('paragraph');
export const heading = node('heading');
export const codeBlock = node('codeBlock');
export const quote = node('blockquote');
export const list = node('bulletList');
export const item = node('listItem');
export const table = node('table');
export const row = node('tableRow');
export const cell = node('tableCell');

/** `inner` wrapped `depth` times. */
export function nested(depth: number, wrap: (inner: unknown) => unknown, inner: unknown): unknown {
  let value = inner;
  for (let i = 0; i < depth; i++) value = wrap(value);
  return value;
}
