// Characters outside XML 1.0's Char production (most C0 controls, lone surrogates, U+FFFE and
// U+FFFF): a single one makes a whole page unreadable, so they are dropped rather than escaped.
const NOT_XML_CHAR = /[^\t\n\r\u0020-\uD7FF\uE000-\uFFFD\u{10000}-\u{10FFFF}]/gu;

const ENTITIES: Record<string, string> = {
  '&': '&amp;',
  '<': '&lt;',
  '>': '&gt;',
  '"': '&quot;',
  "'": '&#39;',
};

export function dropNonXmlChars(text: string): string {
  return text.replace(NOT_XML_CHAR, '');
}

/** Nothing but XML's white space, which no element of a page needs to hold. */
export function isXmlBlank(text: string): boolean {
  return /^[ \t\r\n]*$/.test(text);
}

/** A value for element text or a double-quoted attribute. */
export function escapeXml(text: string): string {
  return dropNonXmlChars(text).replace(/[&<>"']/g, (c) => ENTITIES[c]);
}

/** `attributes` is finished markup, each attribute with its leading blank. */
export function element(name: string, inner: string, attributes = ''): string {
  return `<${name}${attributes}>${inner}</${name}>`;
}

export function styleAttribute(style: string): string {
  return ` style="${style}"`;
}
