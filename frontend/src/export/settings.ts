export type ChapterHeadingStyle = 'centered-large' | 'left-large' | 'centered-small' | 'minimal';
export type SceneBreakStyle = 'thin-rule' | 'asterisks' | 'emdash' | 'blank-line';

export interface StyleOption<T extends string> {
  value: T;
  label: string;
}

/** The chapter-heading styles in the order the export dialog offers them. */
export const CHAPTER_HEADING_STYLES: readonly StyleOption<ChapterHeadingStyle>[] = [
  { value: 'centered-large', label: 'Centered, large' },
  { value: 'left-large', label: 'Left-aligned, large' },
  { value: 'centered-small', label: 'Centered, small' },
  { value: 'minimal', label: 'Minimal' },
];

/** The scene-break styles in the order the export dialog offers them. */
export const SCENE_BREAK_STYLES: readonly StyleOption<SceneBreakStyle>[] = [
  { value: 'thin-rule', label: 'Thin horizontal rule' },
  { value: 'asterisks', label: '* * *' },
  { value: 'emdash', label: '—' },
  { value: 'blank-line', label: 'Blank line only' },
];

export interface CustomPageSize {
  width: number;
  height: number;
  unit: string;
}

export interface PageNumberSettings {
  enabled: boolean;
  position: string;
  startPage: number;
}

/** Margins are in points; `debug` is only ever set by the export action, always to false. */
export interface PdfSettings {
  pageSize: string;
  customPageSize: CustomPageSize;
  marginUnit: string;
  insideMargin: number;
  outsideMargin: number;
  pageNumbers: PageNumberSettings;
  hyphenation: boolean;
  firstLineIndent: string;
  widowsOrphans: boolean;
  runningHeaders: boolean;
  chaptersStartOdd: boolean;
  imageCaptions: boolean;
  debug?: boolean;
}

export interface FrontMatterFlags {
  pdfIncludeTitlePage: boolean;
  epubIncludeTitlePage: boolean;
  docxIncludeTitlePage: boolean;
  markdownIncludeTitlePage: boolean;
  txtIncludeTitlePage: boolean;
}

export type CoverMimeType = 'image/jpeg' | 'image/png';

export interface CoverImage {
  /** The chosen file's name, shown by the dialog. */
  name: string;
  mimeType: CoverMimeType;
  /** The whole file, one integer 0-255 a byte: it travels to the host as a JSON array. */
  bytes: number[];
}

export interface EpubSettings {
  coverImage: CoverImage | null;
}

export type EmptySettings = Record<string, never>;

/** The options of one export; built for each export and never stored. */
export interface ExportSettings {
  debug: boolean;
  font: string;
  /** Points. */
  fontSize: number;
  lineHeight: number;
  pdf: PdfSettings;
  frontMatter: FrontMatterFlags;
  chapterHeadingStyle: ChapterHeadingStyle;
  sceneBreakStyle: SceneBreakStyle;
  epub: EpubSettings;
  docx: EmptySettings;
  markdown: EmptySettings;
  txt: EmptySettings;
}

// The member order is the order the host receives them in.
export const DEFAULT_EXPORT_SETTINGS: ExportSettings = {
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
