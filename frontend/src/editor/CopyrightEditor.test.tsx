import { render, screen } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { describe, expect, it, vi } from 'vitest';
import type { BookRecord, StructureItem } from '../storage/types';
import { changeCopyright, copyrightText, readCopyright, type CopyrightChange } from './copyright';
import { CopyrightEditor } from './CopyrightEditor';

const NOW = new Date(2031, 5, 1);
const ISBN = { epub: '', paperback: '', hardcover: '', pdf: '' };
const RIGHTS = {
  allRights: true,
  moralRights: true,
  externalContent: false,
  designations: false,
  additionalClause: false,
  fiction: true,
};
const RIGHT_LABELS: [keyof typeof RIGHTS, string][] = [
  ['allRights', 'All rights reserved'],
  ['moralRights', "Assert the author's moral rights"],
  ['externalContent', 'No responsibility for external websites'],
  ['designations', 'Trademarks and designations belong to their owners'],
  ['additionalClause', 'Additional clause'],
  ['fiction', 'This is a work of fiction'],
];
const DEFAULT_TEXT =
  '{"penName":"","year":2031,"edition":"First Edition","publisher":"",' +
  `"isbn":${JSON.stringify(ISBN)},"rights":${JSON.stringify(RIGHTS)}}`;

describe('the copyright record', () => {
  it.each([
    ['no content', undefined],
    ['the empty text', ''],
    ['plain text', 'All mine'],
    ['JSON text after a blank', ' {"penName":"Ann"}'],
    ['a record that is not text', { penName: 'Ann' }],
  ])('starts from the defaults for %s', (_, content) => {
    expect(copyrightText(readCopyright(content, NOW))).toBe(DEFAULT_TEXT);
  });

  it('warns and keeps the defaults for text that does not parse', () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => {});
    expect(copyrightText(readCopyright('{"penName": ', NOW))).toBe(DEFAULT_TEXT);
    expect(warn).toHaveBeenCalledWith('Failed to parse copyright data', expect.anything());
  });

  it.each([
    ['a member', '{"penName":"Ann","year":1999}', { penName: 'Ann', year: 1999, edition: 'First Edition' }],
    ['a stored isbn, whole', '{"isbn":{"paperback":"978-1"}}', { isbn: { paperback: '978-1' } }],
    ['an older single ISBN, as the e-book one', '{"isbn":"978-2"}', { isbn: { ...ISBN, epub: '978-2' } }],
    ['stored rights, whole', '{"rights":{"fiction":false}}', { rights: { fiction: false } }],
  ])('lays %s over the defaults', (_, content, expected) => {
    expect(readCopyright(content, NOW)).toEqual({ ...readCopyright('', NOW), ...expected });
  });

  it('changes one member per edit and writes the members in their order, unknown ones kept', () => {
    const stored = '{"legacyNote":"keep me","penName":"Ann","year":2020}';
    const edits: CopyrightChange[] = [
      { member: 'publisher', value: 'Owl Press' },
      { member: 'isbn', kind: 'pdf', value: '978-3' },
      { member: 'rights', right: 'fiction', value: false },
      { member: 'additionalClauseContent', value: 'No AI training.' },
    ];
    const record = edits.reduce(changeCopyright, readCopyright(stored, NOW));
    expect(copyrightText(record)).toBe(
      '{"penName":"Ann","year":2020,"edition":"First Edition","publisher":"Owl Press",' +
        `"isbn":${JSON.stringify({ ...ISBN, pdf: '978-3' })},` +
        `"rights":${JSON.stringify({ ...RIGHTS, fiction: false })},` +
        '"additionalClauseContent":"No AI training.","legacyNote":"keep me"}',
    );
  });

  it('writes back a member nested deeper than JSON.stringify follows', () => {
    const deep = '{"a":'.repeat(20000) + '1' + '}'.repeat(20000);
    const record = changeCopyright(readCopyright(`{"legacy":${deep}}`, NOW), { member: 'penName', value: 'A' });
    expect(copyrightText(record)).toContain(`"legacy":${deep}`);
  });
});

describe('a stored isbn or rights object', () => {
  const book = { id: 'b', title: 'Voyage' } as BookRecord;

  function renderStored(stored: Record<string, unknown>) {
    const onUpdate = vi.fn<(text: string) => void>();
    const item: StructureItem = { id: 'c', type: 'copyright', title: 'C', content: JSON.stringify(stored) };
    render(<CopyrightEditor book={book} item={item} onUpdate={onUpdate} />);
    const ticked = () =>
      RIGHT_LABELS.filter(([, label]) => (screen.getByLabelText(label) as HTMLInputElement).checked).map(
        ([right]) => right,
      );
    const last = () => JSON.parse(onUpdate.mock.calls.at(-1)![0]);
    return { ticked, last };
  }

  it.each([
    ['one flag', { allRights: false }, []],
    ['a 1 for true', { fiction: 1 }, ['fiction']],
    ['what the exporter counts', { moralRights: 'y', externalContent: 0, fiction: null }, ['moralRights']],
    ['members it does not know', { z: 1, allRights: true, a: [2] }, ['allRights']],
    ['no object at all', true, []],
  ])('ticks rights holding %s by the exporter rule and writes them back as stored', async (_, rights, on) => {
    const { ticked, last } = renderStored({ penName: 'Ann', rights });
    expect(ticked()).toEqual(on);
    await userEvent.type(screen.getByLabelText('Publisher'), 'O');
    expect(JSON.stringify(last().rights)).toBe(JSON.stringify(rights));
  });

  it('changes only the flag that was ticked, keeping the others and their order', async () => {
    const { ticked, last } = renderStored({ rights: { fiction: 1, z: 'kept' } });
    await userEvent.click(screen.getByLabelText('All rights reserved'));
    expect(JSON.stringify(last().rights)).toBe('{"fiction":1,"z":"kept","allRights":true}');
    await userEvent.click(screen.getByLabelText('This is a work of fiction'));
    expect(JSON.stringify(last().rights)).toBe('{"fiction":false,"z":"kept","allRights":true}');
    expect(ticked()).toEqual(['allRights']);
  });

  it('keeps a stored isbn object as it is and changes only the field typed in', async () => {
    const isbn = { paperback: '978-1', hardcover: 42, note: 'kept' };
    const { last } = renderStored({ isbn });
    expect(screen.getByLabelText('Paperback ISBN')).toHaveValue('978-1');
    expect(screen.getByLabelText('Hardcover ISBN')).toHaveValue('42');
    expect(screen.getByLabelText('EPUB ISBN')).toHaveValue('');
    await userEvent.type(screen.getByLabelText('Publisher'), 'O');
    expect(JSON.stringify(last().isbn)).toBe(JSON.stringify(isbn));
    await userEvent.type(screen.getByLabelText('EPUB ISBN'), '9');
    expect(JSON.stringify(last().isbn)).toBe(JSON.stringify({ ...isbn, epub: '9' }));
  });
});

describe('CopyrightEditor', () => {
  const book = { id: 'b', title: 'Voyage' } as BookRecord;
  const item: StructureItem = { id: 'c', type: 'copyright', title: 'Copyright', content: '' };

  function renderForm() {
    const onUpdate = vi.fn<(text: string) => void>();
    render(<CopyrightEditor book={book} item={item} onUpdate={onUpdate} />);
    const last = () => JSON.parse(onUpdate.mock.calls.at(-1)![0]);
    return { onUpdate, last };
  }

  it('hands on the whole record at every keystroke, nothing before the first', async () => {
    const { onUpdate, last } = renderForm();
    expect(onUpdate).not.toHaveBeenCalled();
    await userEvent.type(screen.getByLabelText('Pen name'), 'Ann');
    expect(onUpdate).toHaveBeenCalledTimes(3);
    expect(onUpdate.mock.calls.map(([text]) => JSON.parse(text).penName)).toEqual(['A', 'An', 'Ann']);
    await userEvent.click(screen.getByLabelText('This is a work of fiction'));
    expect(last()).toMatchObject({ penName: 'Ann', rights: { fiction: false, allRights: true } });
  });

  it('keeps the year a number until it is edited, then the field text', async () => {
    const { last } = renderForm();
    const year = screen.getByLabelText('Year');
    expect(year).toHaveValue(String(new Date().getFullYear()));
    await userEvent.type(screen.getByLabelText('Publisher'), 'O');
    expect(typeof last().year).toBe('number');
    await userEvent.clear(year);
    expect(last().year).toBe('');
    await userEvent.type(year, '20x9');
    expect(last().year).toBe('209');
  });
});
