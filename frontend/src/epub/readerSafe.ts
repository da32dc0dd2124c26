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

const SAFE_FUNCTION = /^(?:rgba?|hsla?|calc)$/i;

// A custom property, or a value that calls any other function (url(), image-set(), var() ...),
// could fetch or stand for what does; a property the engine left without a value it can write (one
// of a shorthand built with var()) would be written empty, which a reader refuses.
function fetchesNothing(name: string, value: string): boolean {
  if (!/^-?[a-z][-a-z]*$/.test(name) || value.trim() === '') return false;
  return [...value.matchAll(/([-\w]*)\(/g)].every(([, fn]) => SAFE_FUNCTION.test(fn));
}

let scratch: HTMLElement | undefined;
let probe: HTMLElement | undefined;

// Elements that are in no page: what they are given is parsed, never shown or fetched.
const scratchStyle = () => (scratch ??= document.createElement('span')).style;

/** The properties a shorthand sets, as the page's engine expands it. */
function longhandsOf(shorthand: string): string[] {
  const style = (probe ??= document.createElement('span')).style;
  style.cssText = `${shorthand}: initial`;
  const names = Array.from({ length: style.length }, (_, i) => style.item(i));
  style.cssText = '';
  return names;
}

/**
 * The declarations of a `style` value that the page's own CSS parser accepts and that fetch
 * nothing, as that parser writes them: strings, escapes and brackets are read as CSS reads them,
 * and what it refuses is left out rather than written for a reader to refuse.
 */
export function readerSafeStyle(value: string): string {
  const style = scratchStyle();
  style.cssText = value;
  const names = Array.from({ length: style.length }, (_, i) => style.item(i));
  const unsafe = names.filter((name) => !fetchesNothing(name, style.getPropertyValue(name)));
  for (const name of unsafe) {
    // A shorthand written with it goes whole, as it was written.
    const parts = name.split('-');
    for (let end = parts.length - 1; end > 0; end--) {
      const shorthand = parts.slice(0, end).join('-');
      if (shorthand === '' || style.getPropertyValue(shorthand) === '') continue;
      for (const longhand of [shorthand, ...longhandsOf(shorthand)]) style.removeProperty(longhand);
    }
    style.removeProperty(name);
  }
  const kept = style.cssText;
  style.cssText = '';
  return kept;
}
