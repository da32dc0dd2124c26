// What an e-book page may carry: nothing a reader would run or fetch.
import { IMAGE_TYPES } from '../editor/imageFile';

const ALIGNMENTS: ReadonlySet<unknown> = new Set(['left', 'center', 'right', 'justify']);

export function isAlignment(value: unknown): value is string {
  return ALIGNMENTS.has(value);
}

const EMBEDDED_PICTURE = new RegExp(
  `^data:(?:${IMAGE_TYPES.map((type) => type.replace('/', '\\/')).join('|')});base64,[A-Za-z0-9+/]*={0,2}$`,
);

/** A picture that travels inside its page: any other address would be fetched, or not found. */
export function isEmbeddedPicture(src: string): boolean {
  return EMBEDDED_PICTURE.test(src);
}
