/**
 * How many blocks that hold other blocks (lists, list items, quotes, tables, rows, cells) may stand
 * one inside another below the page, each counted as the element a page holds it in: a list level
 * is two, the list and its item. Text blocks inside the innermost (paragraphs, headings, code) add
 * no level. E-book readers refuse documents nested much deeper, so the export writes nothing
 * deeper, and the editor neither opens nor makes anything deeper: what it shows, it reopens whole
 * and the e-book holds.
 */
export const MAX_NESTING = 64;
