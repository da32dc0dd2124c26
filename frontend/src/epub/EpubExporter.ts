import type { ExportSettings } from '../export/settings';
import { save } from '../ipc/dialog';
import { invoke } from '../ipc/invoke';
import { DEFAULT_AUTHOR, ProjectManager } from '../storage/ProjectManager';
import type { BookRecord, ItemContent, ProjectStructure, StructureItem } from '../storage/types';
import {
  convertToHtml,
  isRecord,
  renderHeading,
  renderInline,
  renderNode,
  renderSceneBreak,
  renderTextAlign,
  textOf,
  type DocNode,
} from './convert';
import { htmlToXhtml } from './html';
import { dropNonXmlChars, element, escapeXml, isXmlBlank } from './xml';

/** One page of the book as the host receives it; `content` is a finished XHTML fragment. */
export interface BookItem {
  title: string;
  content: string;
  suppressHeading: boolean;
}

export interface BookStructure {
  front: BookItem[];
  body: BookItem[];
  back: BookItem[];
}

/** The argument of the host's `export_epub` command. */
export interface ExportArgs {
  title: string;
  author: string;
  structure: BookStructure;
  path: string;
  settings: ExportSettings;
}

type ListName = 'front' | 'body' | 'back';

const FICTION_NOTICE =
  "This is a work of fiction. Names, characters, businesses, places, events, locales, and incidents are either the products of the author's imagination or used in a fictitious manner. Any resemblance to actual persons, living or dead, or actual events is purely coincidental.";
const EXTERNAL_CONTENT_NOTICE =
  'The author and publisher disclaim responsibility for any third-party websites or content referenced in this book.';

// Zero, false and empty text count as not given, as the copyright form writes them.
function isSet(value: unknown): boolean {
  return Boolean(value);
}

function member(value: unknown, key: string): unknown {
  return isRecord(value) ? value[key] : undefined;
}

function markupValue(value: unknown): string {
  return escapeXml(String(value));
}

function indented(spaces: number, text = ''): string {
  return ' '.repeat(spaces) + text;
}

function chaptersOf(item: StructureItem): StructureItem[] {
  return Array.isArray(item.chapters) ? item.chapters : [];
}

// A page body must hold an element: the one of a page without its heading and without content.
const EMPTY_BODY = '<div></div>';

/**
 * Turns one book into the pages of an EPUB and has the host write it to a file the user picks.
 * Made for one export: `generate` is called once.
 */
export class EpubExporter {
  constructor(
    readonly book: BookRecord,
    readonly structure: ProjectStructure,
    readonly settings: ExportSettings,
  ) {}

  async generate(): Promise<void> {
    console.log('Starting EPUB generation for:', this.book.title);
    try {
      const path = await save({
        filters: [{ name: 'EPUB Book', extensions: ['epub'] }],
        defaultPath: `${this.book.title}.epub`,
      });
      if (!path) {
        console.log('User cancelled save dialog.');
        return;
      }
      const author = await this.settleAuthor();
      const frontOffset = this.settings.frontMatter?.epubIncludeTitlePage === true ? 1 : 0;
      const front = await this.makePages('front', frontOffset);
      if (frontOffset === 1) {
        front.unshift({
          title: dropNonXmlChars(textOf(this.book.title)),
          content: this.renderTitlePage(author),
          suppressHeading: true,
        });
      }
      const body = await this.makePages('body', frontOffset);
      const back = await this.makePages('back', frontOffset);
      const args: ExportArgs = {
        title: dropNonXmlChars(textOf(this.book.title)),
        author: dropNonXmlChars(author),
        structure: { front, body, back },
        path,
        settings: this.settings,
      };
      await invoke('export_epub', { args });
      console.log('EPUB saved successfully to:', path);
    } catch (error) {
      console.error('EPUB Generation Error:', error);
      throw error;
    }
  }

  /** The pen name of the first copyright page, else the book's author; a failure changes nothing. */
  private async settleAuthor(): Promise<string> {
    const author = textOf(this.book.author) || DEFAULT_AUTHOR;
    const copyright = this.list('front').find((item) => item.type === 'copyright');
    if (!copyright) return author;
    try {
      const content = await ProjectManager.loadContent(this.book.id, copyright.id);
      if (!content) return author;
      const config: unknown = typeof content === 'string' ? JSON.parse(content) : content;
      const penName = member(config, 'penName');
      return typeof penName === 'string' && penName !== '' ? penName : author;
    } catch {
      return author;
    }
  }

  private list(name: ListName): StructureItem[] {
    const items = this.structure[name];
    return Array.isArray(items) ? items : [];
  }

  /** The items that become pages: a part in the body is followed by its chapters. */
  private pageItems(name: ListName): StructureItem[] {
    const items = this.list(name);
    return name === 'body' ? items.flatMap((item) => [item, ...chaptersOf(item)]) : items;
  }

  // The loads of one list run together; the pages keep the list's order.
  private makePages(name: ListName, frontOffset: number): Promise<BookItem[]> {
    return Promise.all(this.pageItems(name).map((item) => this.makePage(item, frontOffset)));
  }

  private async makePage(item: StructureItem, frontOffset: number): Promise<BookItem> {
    const title = textOf(item.title);
    let loaded: ItemContent;
    try {
      loaded = await ProjectManager.loadContent(this.book.id, item.id);
    } catch {
      console.warn(`Failed to load content for ${title}`);
      loaded = '';
    }
    // A chapter or a part holds the writer's text whatever its title says; older items of other
    // types are known by their titles.
    const byTitle = item.type !== 'chapter' && item.type !== 'part';
    const lowerTitle = title.toLowerCase();
    let content: string;
    if (item.type === 'copyright' || (byTitle && lowerTitle.includes('copyright'))) {
      content = this.renderCopyright(loaded);
    } else if (item.type === 'toc' || (byTitle && lowerTitle.includes('contents'))) {
      content = this.renderToc(frontOffset);
    } else {
      content = this.convertToHtml(loaded);
    }
    const suppressHeading = item.suppressHeading === true;
    if (suppressHeading && isXmlBlank(content)) content = EMPTY_BODY;
    return { title: dropNonXmlChars(title), content, suppressHeading };
  }

  convertToHtml(content: ItemContent): string {
    return convertToHtml(content, this.settings.sceneBreakStyle);
  }

  // The conversion's steps, for callers that render one node at a time; the work is in ./convert.
  renderNode(node: unknown): string {
    return renderNode(node, this.settings.sceneBreakStyle);
  }

  renderHeading(node: DocNode): string {
    return renderHeading(node);
  }

  renderTextAlign(attrs: unknown): string {
    return renderTextAlign(attrs);
  }

  renderInline(content: unknown): string {
    return renderInline(content);
  }

  renderSceneBreak(): string {
    return renderSceneBreak(this.settings.sceneBreakStyle);
  }

  renderTitlePage(author: string): string {
    return [
      '',
      indented(12, '<div class="title-page" style="text-align: center; margin-top: 35%;">'),
      indented(16, `<h1 style="margin-bottom: 1rem;">${markupValue(textOf(this.book.title))}</h1>`),
      indented(16, `<p style="font-size: 1.1em;">${markupValue(author ?? '')}</p>`),
      indented(12, '</div>'),
      indented(8),
    ].join('\n');
  }

  renderCopyright(content: ItemContent): string {
    if (content === undefined || content === null || content === '') return '';
    let config: unknown = content;
    if (typeof content === 'string') {
      try {
        config = JSON.parse(content);
      } catch {
        return htmlToXhtml(content);
      }
    }
    const field = (key: string) => member(config, key);
    const rights = field('rights');
    const right = (key: string) => isSet(member(rights, key));
    const isbn = field('isbn');
    const isbnObject = isSet(isbn) && typeof isbn === 'object';
    const name = isSet(field('penName')) ? field('penName') : this.book.author;
    const pieces: [boolean, string][] = [
      [true, '<div style="text-align: center; margin-top: 20%;">'],
      [true, '<h3>Copyright</h3>'],
      [true, `<p><strong>${markupValue(textOf(this.book.title))}</strong></p>`],
      [isSet(field('year')) && isSet(name), `<p>© ${markupValue(field('year'))} ${markupValue(name)}</p>`],
      [isSet(rights) && right('allRights'), '<p>All rights reserved.</p>'],
      [right('fiction'), `<p>${FICTION_NOTICE}</p>`],
      [right('moralRights'), '<p>The moral right of the author has been asserted.</p>'],
      [right('externalContent'), `<p>${EXTERNAL_CONTENT_NOTICE}</p>`],
      [isSet(field('publisher')), `<p>Published by ${markupValue(field('publisher'))}</p>`],
      [isbnObject && isSet(member(isbn, 'epub')), `<p>EPUB ISBN: ${markupValue(member(isbn, 'epub'))}</p>`],
      [
        isbnObject && isSet(member(isbn, 'paperback')),
        `<p>Paperback ISBN: ${markupValue(member(isbn, 'paperback'))}</p>`,
      ],
      [isSet(isbn) && !isbnObject, `<p>ISBN: ${markupValue(isbn)}</p>`],
      [true, '<p style="margin-top: 2em; font-size: 0.8em;">Typeset with Tomeweave</p>'],
      [true, '</div>'],
    ];
    return pieces
      .filter(([when]) => when)
      .map(([, piece]) => piece)
      .join('');
  }

  /**
   * `frontOffset`: the pages sent before the front items (the title page). Every body page is
   * linked by the number the host gives it, a part's chapters in a list under the part.
   */
  renderToc(frontOffset = 0): string {
    let page = 1 + this.list('front').length + frontOffset;
    const link = (item: StructureItem) =>
      `<a href="chapter_${page++}.xhtml">${markupValue(textOf(item.title))}</a>`;
    const entries = this.list('body')
      .map((item) => {
        const own = link(item);
        const chapters = chaptersOf(item)
          .map((chapter) => element('li', link(chapter)))
          .join('');
        return element('li', chapters === '' ? own : own + element('ul', chapters));
      })
      .join('');
    // An empty list is not valid XHTML 1.1: a book without chapters gets the heading alone.
    const list = entries === '' ? '' : element('ul', entries);
    return element('div', `<h2>Table of Contents</h2>${list}`, ' class="toc"');
  }
}
