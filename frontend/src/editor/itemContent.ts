import type { JSONContent } from '@tiptap/react';
import type { ItemContent } from '../storage/types';

const EMPTY_DOCUMENT: JSONContent = { type: 'doc', content: [{ type: 'paragraph' }] };

function isDocument(value: unknown): value is JSONContent {
  return (
    typeof value === 'object' &&
    value !== null &&
    (value as JSONContent).type === 'doc' &&
    Array.isArray((value as JSONContent).content)
  );
}

/**
 * What the rich-text editor opens for an item's stored content: its document, a document kept as
 * JSON text, or an HTML string; anything else (nothing, a number, another record) opens empty.
 */
export function toEditorContent(stored: ItemContent): JSONContent | string {
  if (isDocument(stored)) return stored;
  if (typeof stored !== 'string' || stored.trim() === '') return EMPTY_DOCUMENT;
  if (/^\s*[[{]/.test(stored)) {
    try {
      const parsed: unknown = JSON.parse(stored);
      return isDocument(parsed) ? parsed : EMPTY_DOCUMENT;
    } catch {
      // Not JSON after all: HTML or text that opens with a bracket.
    }
  }
  return stored;
}
