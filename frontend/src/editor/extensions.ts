import Image from '@tiptap/extension-image';
import { Table, TableCell, TableHeader, TableRow } from '@tiptap/extension-table';
import TextAlign from '@tiptap/extension-text-align';
import StarterKit from '@tiptap/starter-kit';

export const HEADING_LEVELS = [1, 2, 3, 4, 5, 6] as const;
export const ALIGNMENTS = ['left', 'center', 'right', 'justify'] as const;

/** The nodes and marks a manuscript is written in: those the exports can carry. */
export const manuscriptExtensions = [
  StarterKit.configure({
    // An e-book page has no place for a code block, so its input rule must not make one.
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
];
