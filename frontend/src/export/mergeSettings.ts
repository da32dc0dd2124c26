import { DEFAULT_EXPORT_SETTINGS, type ExportSettings } from './settings';

/** The export dialog's working copy to start from: the defaults with every group copied. */
export function copyDefaultSettings(): ExportSettings {
  return structuredClone(DEFAULT_EXPORT_SETTINGS);
}

/**
 * The settings of one export: the defaults overlaid by the working copy, each group rebuilt the
 * same way, so a member the working copy lacks still has its default value.
 */
export function mergeSettings(working: ExportSettings): ExportSettings {
  const defaults = DEFAULT_EXPORT_SETTINGS;
  return {
    ...defaults,
    ...working,
    pdf: {
      ...defaults.pdf,
      ...working.pdf,
      customPageSize: { ...defaults.pdf.customPageSize, ...working.pdf?.customPageSize },
      pageNumbers: { ...defaults.pdf.pageNumbers, ...working.pdf?.pageNumbers },
      debug: false,
    },
    frontMatter: { ...defaults.frontMatter, ...working.frontMatter },
    epub: { ...defaults.epub, ...working.epub },
    docx: { ...defaults.docx, ...working.docx },
    markdown: { ...defaults.markdown, ...working.markdown },
    txt: { ...defaults.txt, ...working.txt },
  };
}
