import { Editor, type JSONContent } from '@tiptap/core';
import { afterEach, describe, expect, it } from 'vitest';
import { doc, item, list, nested, p, quote, text } from './documentBuilders';
import { manuscriptExtensions } from './extensions';
import { toEditorContent } from './itemContent';

// The caret in the paragraph "here", at the bottom of `levels` of nesting.
const cases: [string, number, (levels: number) => unknown, (editor: Editor) => void][] = [
  [
    'an indent of a list item',
    32,
    (levels) =>
      nested(levels - 1, (l) => list(item(p(), l)), list(item(p(text('above'))), item(p(text('here'))))),
    (editor) => editor.commands.keyboardShortcut('Tab'),
  ],
  [
    'a quote around the paragraph',
    64,
    (levels) => nested(levels, quote, p(text('here'))),
    (editor) => editor.commands.setBlockquote(),
  ],
  [
    'a list around the paragraph',
    63,
    (levels) => nested(levels, quote, p(text('here'))),
    (editor) => editor.commands.toggleBulletList(),
  ],
  [
    'pasted quotes',
    63,
    (levels) => nested(levels, quote, p(text('here'))),
    (editor) =>
      editor.commands.insertContent('<blockquote><blockquote><p>pasted</p></blockquote></blockquote>'),
  ],
];

let editor: Editor | undefined;
afterEach(() => editor?.destroy());

function editorAt(content: unknown): Editor {
  editor = new Editor({ extensions: manuscriptExtensions, content: doc(content) as JSONContent });
  let caret = -1;
  editor.state.doc.descendants((child, pos) => {
    if (child.isText && child.text === 'here') caret = pos + 1;
  });
  editor.commands.setTextSelection(caret);
  return editor;
}

describe('the nesting the editor makes', () => {
  it.each(cases)('refuses %s at %d levels, where it would nest too deep', (_, levels, build, change) => {
    const at = editorAt(build(levels));
    const before = at.getJSON();
    change(at);
    expect(at.getJSON()).toEqual(before);
  });

  it.each(cases)('makes %s below %d levels, and reopens what it made whole', (_, levels, build, change) => {
    const at = editorAt(build(levels - 1));
    const before = at.getJSON();
    change(at);
    const made = at.getJSON();
    expect(made).not.toEqual(before);
    expect(toEditorContent(made)).toEqual({ content: made, lost: [] });
  });
});
