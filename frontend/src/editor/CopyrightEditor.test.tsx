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
    [
      'a stored isbn, whole',
      '{"isbn":{"paperback":"978-1"}}',
      { isbn: { epub: '', paperback: '978-1', hardcover: '', pdf: '' } },
    ],
    ['an older single ISBN, as the e-book one', '{"isbn":"978-2"}', { isbn: { ...ISBN, epub: '978-2' } }],
    [
      'stored rights, whole: a flag it lacks is off',
      '{"rights":{"fiction":false,"moralRights":true}}',
      { rights: { ...RIGHTS, allRights: false, fiction: false } },
    ],
  ])('lays %s over the defaults', (_, content, expected) => {
    expect(readCopyright(content, NOW)).toMatchObject(expected);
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
