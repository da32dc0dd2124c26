// What an e-book page may carry: nothing a reader would run or fetch, nesting a reader can open.
import { IMAGE_TYPES } from '../editor/imageFile';

/** Elements nested deeper than this are written flat: readers refuse documents nested too deep. */
export const MAX_NESTING = 64;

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
