import { describe, expect, test } from 'vitest';
import { copyDefaultSettings, mergeSettings } from './mergeSettings';
import { DEFAULT_EXPORT_SETTINGS, type ExportSettings } from './settings';

const GROUPS = ['pdf', 'frontMatter', 'epub', 'docx', 'markdown', 'txt'] as const;

describe('the working copy', () => {
  test('starts as the defaults with every group its own', () => {
    const copy = copyDefaultSettings();
    // Written out, members in their order, so that a wrong default cannot pass.
    const defaults = {
      debug: true,
      font: 'Crimson Text',
      fontSize: 12,
      lineHeight: 1.5,
      pdf: {
        pageSize: 'a4',
        customPageSize: { width: 210, height: 297, unit: 'mm' },
        marginUnit: 'in',
        insideMargin: 50,
        outsideMargin: 50,
        pageNumbers: { enabled: true, position: 'bottom-center', startPage: 1 },
        hyphenation: true,
        firstLineIndent: 'none',
        widowsOrphans: true,
        runningHeaders: true,
        chaptersStartOdd: false,
        imageCaptions: true,
      },
      frontMatter: {
        pdfIncludeTitlePage: true,
        epubIncludeTitlePage: false,
        docxIncludeTitlePage: true,
        markdownIncludeTitlePage: true,
        txtIncludeTitlePage: true,
      },
      chapterHeadingStyle: 'centered-large',
      sceneBreakStyle: 'thin-rule',
      epub: { coverImage: null },
      docx: {},
      markdown: {},
      txt: {},
    };
    expect(JSON.stringify(copy)).toBe(JSON.stringify(defaults));
    for (const group of GROUPS) expect(copy[group]).not.toBe(DEFAULT_EXPORT_SETTINGS[group]);
    copy.frontMatter.epubIncludeTitlePage = true;
    copy.pdf.pageNumbers.enabled = false;
    expect(DEFAULT_EXPORT_SETTINGS.frontMatter.epubIncludeTitlePage).toBe(false);
    expect(DEFAULT_EXPORT_SETTINGS.pdf.pageNumbers.enabled).toBe(true);
  });
});

describe('mergeSettings', () => {
  test('keeps the choices, sets debug in pdf to false and keeps the member order', () => {
    const working = copyDefaultSettings();
    working.frontMatter.epubIncludeTitlePage = true;
    working.chapterHeadingStyle = 'minimal';
    working.sceneBreakStyle = 'emdash';
    working.epub.coverImage = { name: 'c.png', mimeType: 'image/png', bytes: [137, 80] };
    const merged = mergeSettings(working);
    expect(merged).toEqual({ ...working, pdf: { ...working.pdf, debug: false } });
    expect(merged.debug).toBe(true);
    expect(Object.keys(merged)).toEqual(Object.keys(DEFAULT_EXPORT_SETTINGS));
    expect(Object.keys(merged.pdf)).toEqual([...Object.keys(DEFAULT_EXPORT_SETTINGS.pdf), 'debug']);
    expect(DEFAULT_EXPORT_SETTINGS.pdf).not.toHaveProperty('debug');
  });

  test('rebuilds every group, so no group is shared with the working copy or the defaults', () => {
    const working = copyDefaultSettings();
    const merged = mergeSettings(working);
    for (const group of GROUPS) {
      expect(merged[group]).not.toBe(working[group]);
      expect(merged[group]).not.toBe(DEFAULT_EXPORT_SETTINGS[group]);
    }
    expect(merged.pdf.customPageSize).not.toBe(working.pdf.customPageSize);
    expect(merged.pdf.pageNumbers).not.toBe(working.pdf.pageNumbers);
  });

  test('fills what a group of the working copy lacks from the default group', () => {
    const working = {
      ...copyDefaultSettings(),
      pdf: { pageSize: 'a5', pageNumbers: { position: 'top' }, customPageSize: { width: 100 }, debug: true },
      frontMatter: { epubIncludeTitlePage: true },
      epub: {},
    } as unknown as ExportSettings;
    const merged = mergeSettings(working);
    expect(merged.pdf).toEqual({
      ...DEFAULT_EXPORT_SETTINGS.pdf,
      pageSize: 'a5',
      pageNumbers: { ...DEFAULT_EXPORT_SETTINGS.pdf.pageNumbers, position: 'top' },
      customPageSize: { ...DEFAULT_EXPORT_SETTINGS.pdf.customPageSize, width: 100 },
      debug: false,
    });
    expect(merged.frontMatter).toEqual({
      ...DEFAULT_EXPORT_SETTINGS.frontMatter,
      epubIncludeTitlePage: true,
    });
    expect(merged.epub).toEqual({ coverImage: null });
  });
});
