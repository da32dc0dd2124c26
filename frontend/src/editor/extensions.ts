import { CodeBlock } from '@tiptap/extension-code-block';
import Image from '@tiptap/extension-image';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import TextAlign from '@tiptap/extension-text-align';
import StarterKit from '@tiptap/starter-kit';
import { NestingLimit } from './nestingLimit';

export const HEADING_LEVELS = [1, 2, 3, 4, 5, 6] as const;
export const ALIGNMENTS = ['left', 'center', 'right', 'justify'] as const;

// A code block stored by another program is shown and kept as it is; nothing the writer types, no
// shortcut and no paste makes a new one.
const StoredCodeBlock = CodeBlock.extend({
  addInputRules: () => [],
  addProseMirrorPlugins: () => [],
  addKeyboardShortcuts() {
    const { 'Mod-Alt-c': _toggle, ...inside } = this.parent?.() ?? {};
    return inside;
  },
});

/** The nodes and marks a manuscript is written in: those the exports can carry. */
export const manuscriptExtensions = [
  StarterKit.configure({
    codeBlock: false,
    heading: { levels: [...HEADING_LEVELS] },
    // A click in the text places the caret; it never leaves the editor for the link's page.
    link: { openOnClick: false, autolink: true, defaultProtocol: 'https' },
  }),
  TextAlign.configure({ types: ['heading', 'paragraph'], alignments: [...ALIGNMENTS] }),
  Image.configure({ allowBase64: true }),
  Table.configure({ resizable: false }),
  TableRow,
  TableHeader,
  TableCell,
  StoredCodeBlock,
  NestingLimit,
];
