import { act, fireEvent, render, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, test, vi } from 'vitest';
import type { ExportArgs } from '../epub/EpubExporter';
import { ModalProvider } from '../modal/ModalProvider';
import { ProjectManager } from '../storage/ProjectManager';
import type { BookRecord, ProjectStructure, StructureItem, StructureItemType } from '../storage/types';
import { ExportDialog } from './ExportDialog';
import { DEFAULT_EXPORT_SETTINGS } from './settings';
import { PROGRESS_TICK_MS } from './useExportProgress';

const host = vi.hoisted(() => ({ invoke: vi.fn() }));
vi.mock('../ipc/invoke', () => ({ invoke: host.invoke }));

const TARGET = '/home/writer/harbour.epub';
const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 255]);
const JPEG = new Uint8Array([0xff, 0xd8, 0xff, 0xe0, 7]);

// What the stand-in host answers: the picked path and the export's outcome.
let savePath: () => Promise<string | null>;
let exportAnswer: () => Promise<null>;

beforeEach(() => {
  savePath = async () => TARGET;
  exportAnswer = async () => null;
  host.invoke.mockReset();
  host.invoke.mockImplementation((command: string) => {
    if (command === 'plugin:dialog|save') return savePath();
    if (command === 'export_epub') return exportAnswer();
    return Promise.reject(`Command ${command} not found`);
  });
  vi.spyOn(ProjectManager, 'loadContent').mockResolvedValue(null);
  vi.spyOn(console, 'log').mockImplementation(() => {});
  vi.spyOn(console, 'error').mockImplementation(() => {});
  // jsdom makes no object URLs.
  let made = 0;
  URL.createObjectURL = vi.fn(() => `blob:cover-${++made}`);
  URL.revokeObjectURL = vi.fn();
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

const BOOK: BookRecord = {
  id: 'book-1',
  title: 'The Harbour',
  subtitle: '',
  author: 'A. Writer',
  coverColor: '#b45309',
  lastModified: 0,
  lastEdited: '',
};

function item(type: StructureItemType, title: string, chapters?: StructureItem[]): StructureItem {
  return { id: `id-${title}`, type, title, content: '', ...(chapters ? { chapters } : {}) };
}

const OUTLINE: ProjectStructure = {
  front: [item('copyright', 'Copyright'), item('toc', 'Start Contents')],
  body: [
    item('chapter', 'Chapter 1'),
    item('part', 'Part One', [item('chapter', 'Arrival'), item('chapter', 'Stay')]),
  ],
  back: [item('page', 'Afterword')],
  research: [],
};

// The editor screen as far as the dialog sees it: its "Export" button and the dialog.
function Screen({ structure }: { structure: ProjectStructure }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        Export
      </button>
      <ExportDialog isOpen={open} onClose={() => setOpen(false)} book={BOOK} structure={structure} />
    </>
  );
}

function renderScreen(structure = OUTLINE) {
  const view = render(
    <ModalProvider>
      <Screen structure={structure} />
    </ModalProvider>,
  );
  return {
    rerender: (next: ProjectStructure) =>
      view.rerender(
        <ModalProvider>
          <Screen structure={next} />
        </ModalProvider>,
      ),
  };
}

const user = () => userEvent.setup({ applyAccept: false });
const dialog = () => screen.getByRole('dialog', { name: 'Export Book' });
const inDialog = () => within(dialog());
const openDialog = () => user().click(screen.getByRole('button', { name: 'Export' }));
const coverInput = () => dialog().querySelector<HTMLInputElement>('input[type="file"]')!;
const file = (bytes: Uint8Array<ArrayBuffer>, name: string, type: string) =>
  new File([bytes], name, { type });

function sentArgs(): ExportArgs {
  const call = host.invoke.mock.calls.find(([command]) => command === 'export_epub');
  if (!call) throw new Error('export_epub was not called');
  return (call[1] as { args: ExportArgs }).args;
}

async function exportAndWait() {
  await user().click(inDialog().getByRole('button', { name: 'Export EPUB' }));
  await vi.waitFor(() => expect(inDialog().getByRole('button', { name: 'Export EPUB' })).toBeInTheDocument());
}

const tickBoxes = () =>
  inDialog()
    .getAllByRole('checkbox')
    .filter((box) => box.closest('.scope-picker'));

describe('the choices', () => {
  test('only the EPUB choices are offered, with their labels in order', async () => {
    renderScreen();
    await openDialog();
    expect(dialog()).toHaveTextContent('EPUB E-Book');
    expect(inDialog().getByRole('checkbox', { name: 'Include title page' })).not.toBeChecked();
    const labels = (name: string) =>
      within(inDialog().getByRole('combobox', { name })).getAllByRole('option').map((o) => o.textContent);
    expect(labels('Chapter headings')).toEqual([
      'Centered, large',
      'Left-aligned, large',
      'Centered, small',
      'Minimal',
    ]);
    expect(labels('Scene breaks')).toEqual(['Thin horizontal rule', '* * *', '—', 'Blank line only']);
    expect(inDialog().getByRole('radio', { name: 'Whole manuscript' })).toBeChecked();
    expect(inDialog().getByRole('button', { name: 'Choose JPG or PNG cover' })).toBeInTheDocument();
  });

  test('the export gets the defaults overlaid by the choices, with debug in pdf false', async () => {
    renderScreen();
    await openDialog();
    await user().click(inDialog().getByRole('checkbox', { name: 'Include title page' }));
    await user().selectOptions(inDialog().getByRole('combobox', { name: 'Chapter headings' }), 'Minimal');
    await user().selectOptions(inDialog().getByRole('combobox', { name: 'Scene breaks' }), '* * *');
    await exportAndWait();
    const args = sentArgs();
    expect(args.settings).toEqual({
      ...DEFAULT_EXPORT_SETTINGS,
      pdf: { ...DEFAULT_EXPORT_SETTINGS.pdf, debug: false },
      frontMatter: { ...DEFAULT_EXPORT_SETTINGS.frontMatter, epubIncludeTitlePage: true },
      chapterHeadingStyle: 'minimal',
      sceneBreakStyle: 'asterisks',
    });
    const titles = (pages: { title: string }[]) => pages.map((page) => page.title);
    expect(titles(args.structure.front)).toEqual(['The Harbour', 'Copyright', 'Start Contents']);
    expect(titles(args.structure.body)).toEqual(['Chapter 1', 'Part One', 'Arrival', 'Stay']);
    expect(args.path).toBe(TARGET);
  });

  test('a picked cover is shown, replaced, refused when not a JPG or PNG, and removed', async () => {
    renderScreen();
    await openDialog();
    await user().upload(coverInput(), file(PNG, 'front.png', 'image/png'));
    const preview = await inDialog().findByRole('img', { name: 'Cover preview' });
    expect(preview).toHaveAttribute('src', 'blob:cover-1');
    expect(dialog()).toHaveTextContent('front.png');
    expect(dialog()).toHaveTextContent('image/png');

    await user().upload(coverInput(), file(new Uint8Array([71, 73, 70]), 'moving.gif', 'image/gif'));
    const refusal = await screen.findByRole('dialog', { name: 'Invalid file type' });
    expect(refusal).toHaveTextContent('Please choose a JPG or PNG image file for the cover.');
    expect(refusal).toHaveClass('modal-warning');
    await user().click(within(refusal).getByRole('button', { name: 'OK' }));
    expect(dialog()).toHaveTextContent('front.png');

    // The same file again still counts as a pick.
    await user().upload(coverInput(), file(JPEG, 'back.jpg', 'image/jpeg'));
    await vi.waitFor(() => expect(dialog()).toHaveTextContent('back.jpg'));
    expect(URL.revokeObjectURL).toHaveBeenCalledWith('blob:cover-1');
    await user().upload(coverInput(), file(JPEG, 'back.jpg', 'image/jpeg'));
    await vi.waitFor(() => expect(URL.createObjectURL).toHaveBeenCalledTimes(3));
    expect(dialog()).toHaveTextContent('image/jpeg');
    await exportAndWait();
    const cover = sentArgs().settings.epub.coverImage;
    // A list of numbers, as it travels in JSON: a typed array would not equal it.
    expect(cover).toEqual({ name: 'back.jpg', mimeType: 'image/jpeg', bytes: [...JPEG] });

    await user().click(inDialog().getByRole('button', { name: 'Remove' }));
    expect(inDialog().queryByRole('img')).toBeNull();
    expect(inDialog().getByRole('button', { name: 'Choose JPG or PNG cover' })).toHaveFocus();
    host.invoke.mockClear();
    await exportAndWait();
    expect(sentArgs().settings.epub.coverImage).toBeNull();
  });

  const text = (value: string) => new TextEncoder().encode(value);
  test.each<[string, File, string | null]>([
    ['a text file named as a PNG', file(text('not a picture'), 'cover.png', 'image/png'), null],
    [
      'a drawing named as a JPEG',
      file(text('<svg xmlns="http://www.w3.org/2000/svg"/>'), 'cover.jpg', 'image/jpeg'),
      null,
    ],
    ['a GIF named as a PNG', file(text('GIF89a\x01\x00'), 'cover.png', 'image/png'), null],
    ['a PNG named as a JPEG', file(PNG, 'cover.jpg', 'image/jpeg'), 'image/png'],
    ['a JPEG of no reported type', file(JPEG, 'photo', ''), 'image/jpeg'],
  ])('the cover is taken by its first bytes: %s', async (_name, picked, type) => {
    renderScreen();
    await openDialog();
    await user().upload(coverInput(), file(PNG, 'front.png', 'image/png'));
    await inDialog().findByRole('img', { name: 'Cover preview' });
    await user().upload(coverInput(), picked);
    if (type === null) {
      const refusal = await screen.findByRole('dialog', { name: 'Invalid file type' });
      expect(refusal).toHaveTextContent('Please choose a JPG or PNG image file for the cover.');
      await user().click(within(refusal).getByRole('button', { name: 'OK' }));
    } else {
      await vi.waitFor(() => expect(dialog()).toHaveTextContent(picked.name));
      expect(dialog()).toHaveTextContent(type);
    }
    await exportAndWait();
    const bytes = [...new Uint8Array(await picked.arrayBuffer())];
    expect(sentArgs().settings.epub.coverImage).toEqual(
      type === null
        ? { name: 'front.png', mimeType: 'image/png', bytes: [...PNG] }
        : { name: picked.name, mimeType: type, bytes },
    );
  });

  test('the choices stand while the dialog is closed; focus goes back to the Export button', async () => {
    renderScreen();
    await openDialog();
    await user().click(inDialog().getByRole('checkbox', { name: 'Include title page' }));
    await user().selectOptions(inDialog().getByRole('combobox', { name: 'Scene breaks' }), 'Blank line only');
    await user().upload(coverInput(), file(PNG, 'front.png', 'image/png'));
    await user().click(inDialog().getByRole('radio', { name: 'Selected sections' }));
    await user().keyboard('{Escape}');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(screen.getByRole('button', { name: 'Export' })).toHaveFocus();

    await openDialog();
    // The preview is the one made at the pick.
    expect(inDialog().getByRole('img', { name: 'Cover preview' })).toHaveAttribute('src', 'blob:cover-1');
    expect(URL.createObjectURL).toHaveBeenCalledTimes(1);
    expect(inDialog().getByRole('checkbox', { name: 'Include title page' })).toBeChecked();
    expect(inDialog().getByRole('combobox', { name: 'Scene breaks' })).toHaveValue('blank-line');
    expect(dialog()).toHaveTextContent('front.png');
    expect(inDialog().getByRole('radio', { name: 'Selected sections' })).toBeChecked();
    await user().click(inDialog().getByRole('button', { name: 'Close export' }));
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});

describe('the scope', () => {
  test('"Selected sections" lists every item, chapters under their part, all ticked', async () => {
    renderScreen();
    await openDialog();
    await user().click(inDialog().getByRole('radio', { name: 'Selected sections' }));
    const ticked = tickBoxes().map((box) => [
      box.closest('label')?.textContent,
      (box as HTMLInputElement).checked,
    ]);
    const titles = ['Copyright', 'Start Contents', 'Chapter 1', 'Part One', 'Arrival', 'Stay', 'Afterword'];
    expect(ticked).toEqual(titles.map((title) => [title, true]));
    const part = inDialog().getByRole('checkbox', { name: 'Part One' }).closest('li')!;
    expect(within(part).getByRole('checkbox', { name: 'Stay' })).toBeInTheDocument();
  });

  test('the ticked items are exported; the whole manuscript ignores the ticks', async () => {
    renderScreen();
    await openDialog();
    await user().click(inDialog().getByRole('radio', { name: 'Selected sections' }));
    for (const title of ['Start Contents', 'Chapter 1', 'Part One', 'Stay', 'Afterword']) {
      await user().click(inDialog().getByRole('checkbox', { name: title }));
    }
    await exportAndWait();
    // Part One stays for its ticked chapter, which follows it.
    expect(sentArgs().structure).toEqual({
      front: [expect.objectContaining({ title: 'Copyright' })],
      body: [expect.objectContaining({ title: 'Part One' }), expect.objectContaining({ title: 'Arrival' })],
      back: [],
    });
    host.invoke.mockClear();
    await user().click(inDialog().getByRole('radio', { name: 'Whole manuscript' }));
    await exportAndWait();
    expect(sentArgs().structure.body.map((page) => page.title)).toEqual([
      'Chapter 1',
      'Part One',
      'Arrival',
      'Stay',
    ]);
  });

  test('with nothing ticked the export is refused and the dialog stays as it was', async () => {
    renderScreen();
    await openDialog();
    await user().click(inDialog().getByRole('radio', { name: 'Selected sections' }));
    for (const box of tickBoxes()) await user().click(box);
    await user().click(inDialog().getByRole('button', { name: 'Export EPUB' }));
    const alert = await screen.findByRole('dialog', { name: 'Nothing selected' });
    expect(alert).toHaveTextContent('Please choose at least one section to export.');
    expect(alert).toHaveClass('modal-warning');
    await user().click(within(alert).getByRole('button', { name: 'OK' }));
    expect(host.invoke).not.toHaveBeenCalled();
    expect(tickBoxes().every((box) => !(box as HTMLInputElement).checked)).toBe(true);
    expect(inDialog().getByRole('radio', { name: 'Selected sections' })).toBeChecked();
  });

  test('every item is ticked again at each opening and at each change of the outline', async () => {
    const view = renderScreen();
    await openDialog();
    await user().click(inDialog().getByRole('radio', { name: 'Selected sections' }));
    await user().click(inDialog().getByRole('checkbox', { name: 'Chapter 1' }));
    await user().click(inDialog().getByRole('button', { name: 'Close export' }));
    await openDialog();
    expect(tickBoxes().every((box) => (box as HTMLInputElement).checked)).toBe(true);

    await user().click(inDialog().getByRole('checkbox', { name: 'Arrival' }));
    const grown = { ...OUTLINE, back: [...OUTLINE.back, item('page', 'Notes')] };
    view.rerender(grown);
    expect(tickBoxes()).toHaveLength(8);
    expect(tickBoxes().every((box) => (box as HTMLInputElement).checked)).toBe(true);
  });
});

describe('the export action', () => {
  const progressBar = () => inDialog().queryByRole('progressbar');
  const percent = () => Number(progressBar()?.getAttribute('aria-valuenow'));
  const tick = (ms: number) => act(async () => void vi.advanceTimersByTime(ms));

  test('the progress goes through its steps, waits at 88 % and ends at 100 % with the export', async () => {
    let finish!: () => void;
    exportAnswer = () => new Promise((resolve) => (finish = () => resolve(null)));
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'setInterval', 'clearInterval'] });
    const closed = vi.fn();
    render(
      <ModalProvider>
        <ExportDialog isOpen onClose={closed} book={BOOK} structure={OUTLINE} />
      </ModalProvider>,
    );
    await act(async () => fireEvent.click(inDialog().getByRole('button', { name: 'Export EPUB' })));
    expect(inDialog().queryByRole('button', { name: 'Export EPUB' })).toBeNull();
    expect(inDialog().queryByRole('button', { name: 'Close export' })).toBeNull();
    const steps = [dialog().querySelector('.export-step')?.textContent];
    for (let t = 0; t < 40; t++) {
      await tick(PROGRESS_TICK_MS);
      const step = dialog().querySelector('.export-step')?.textContent;
      if (step !== steps[steps.length - 1]) steps.push(step);
    }
    expect(steps).toEqual([
      'Reading manuscript content…',
      'Building chapters…',
      'Packaging EPUB…',
      'Finalising file…',
    ]);
    expect(percent()).toBe(88);
    fireEvent.keyDown(dialog(), { key: 'Escape' });
    expect(closed).not.toHaveBeenCalled();
    expect(host.invoke.mock.calls.map(([command]) => command)).toEqual(['plugin:dialog|save', 'export_epub']);

    await act(async () => finish());
    expect(percent()).toBe(100);
    expect(dialog()).toHaveTextContent('Finalising file…');
    await tick(599);
    expect(progressBar()).not.toBeNull();
    await tick(1);
    expect(progressBar()).toBeNull();
    expect(inDialog().getByRole('button', { name: 'Export EPUB' })).toHaveFocus();
    expect(screen.queryByRole('dialog', { name: 'Export error' })).toBeNull();
    expect(closed).not.toHaveBeenCalled();
  });

  test('a cancelled save dialog ends like a finished export, quietly', async () => {
    savePath = async () => null;
    renderScreen();
    await openDialog();
    await exportAndWait();
    expect(host.invoke.mock.calls.map(([command]) => command)).toEqual(['plugin:dialog|save']);
    expect(screen.queryByRole('dialog', { name: 'Export error' })).toBeNull();
    expect(dialog()).toBeInTheDocument();
  });

  test.each([
    {
      name: "the host's bare-text refusal",
      fail: () => (exportAnswer = () => Promise.reject('forbidden path: /etc/book.epub')),
      message: 'Export failed: forbidden path: /etc/book.epub',
    },
    {
      name: 'an error of the save dialog',
      fail: () => (savePath = () => Promise.reject(new Error('no display'))),
      message: 'Export failed: no display',
    },
  ])('$name is reported at once and the dialog stays open', async ({ fail, message }) => {
    fail();
    renderScreen();
    await openDialog();
    await user().click(inDialog().getByRole('button', { name: 'Export EPUB' }));
    const alert = await screen.findByRole('dialog', { name: 'Export error' });
    expect(alert).toHaveTextContent(message);
    expect(alert).toHaveClass('modal-danger');
    expect(within(dialog()).queryByRole('progressbar')).toBeNull();
    expect(console.error).toHaveBeenCalled();
    await user().click(within(alert).getByRole('button', { name: 'OK' }));
    expect(inDialog().getByRole('button', { name: 'Export EPUB' })).toHaveFocus();
  });
});
