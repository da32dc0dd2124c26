import { useRef, type ReactNode } from 'react';
import { NodeSelection, TextSelection } from '@tiptap/pm/state';
import { useEditorState, type CommandProps, type Editor } from '@tiptap/react';
import {
  Bold,
  Code,
  ImagePlus,
  Italic,
  Link,
  List,
  ListOrdered,
  Quote,
  SeparatorHorizontal,
  Strikethrough,
  Table,
  TextAlignCenter,
  TextAlignEnd,
  TextAlignJustify,
  TextAlignStart,
  Underline,
  type LucideIcon,
} from 'lucide-react';
import { useModal } from '../modal/useModal';
import { errorMessage } from '../shell/errorMessage';
import { FilePickerInput } from '../shell/FilePickerInput';
import { ALIGNMENTS, HEADING_LEVELS } from './extensions';
import { IMAGE_TYPES, imageAltText, readImageFile } from './imageFile';

type Mark = 'bold' | 'italic' | 'underline' | 'strike' | 'code';
type Alignment = (typeof ALIGNMENTS)[number];

const MARKS: { mark: Mark; label: string; icon: LucideIcon }[] = [
  { mark: 'bold', label: 'Bold', icon: Bold },
  { mark: 'italic', label: 'Italic', icon: Italic },
  { mark: 'underline', label: 'Underline', icon: Underline },
  { mark: 'strike', label: 'Strikethrough', icon: Strikethrough },
  { mark: 'code', label: 'Code', icon: Code },
];

const ALIGN_BUTTONS: { align: Alignment; label: string; icon: LucideIcon }[] = [
  { align: 'left', label: 'Align left', icon: TextAlignStart },
  { align: 'center', label: 'Align center', icon: TextAlignCenter },
  { align: 'right', label: 'Align right', icon: TextAlignEnd },
  { align: 'justify', label: 'Justify', icon: TextAlignJustify },
];

// A picture inserted on an empty line is left selected, and the next keystroke would replace it:
// the caret goes to the line after it instead, a new one when there is none.
function caretPastSelectedNode({ tr, dispatch }: CommandProps): boolean {
  if (!(tr.selection instanceof NodeSelection)) return true;
  if (dispatch) {
    const after = tr.selection.to;
    if (!tr.doc.resolve(after).nodeAfter?.isTextblock) {
      tr.insert(after, tr.doc.type.schema.nodes.paragraph.create());
    }
    tr.setSelection(TextSelection.create(tr.doc, after + 1)).scrollIntoView();
  }
  return true;
}

interface ButtonProps {
  label: string;
  icon: LucideIcon;
  pressed?: boolean;
  onClick: () => void;
}

function ToolButton({ label, icon: Icon, pressed, onClick }: ButtonProps) {
  return (
    <button
      type="button"
      className={`icon-button tool-button${pressed ? ' is-active' : ''}`}
      aria-label={label}
      title={label}
      aria-pressed={pressed}
      onClick={onClick}
    >
      <Icon size={16} aria-hidden="true" />
    </button>
  );
}

function Group({ children }: { children: ReactNode }) {
  return <div className="toolbar-group">{children}</div>;
}

/** The formatting controls of the rich-text editor, each showing whether it applies where the caret is. */
export function Toolbar({ editor }: { editor: Editor }) {
  const { alert, prompt } = useModal();
  const picker = useRef<HTMLInputElement>(null);
  const state = useEditorState({
    editor,
    selector: ({ editor: e }) => ({
      marks: Object.fromEntries(MARKS.map(({ mark }) => [mark, e.isActive(mark)])) as Record<Mark, boolean>,
      link: e.isActive('link'),
      heading: HEADING_LEVELS.find((level) => e.isActive('heading', { level })) ?? 0,
      bulletList: e.isActive('bulletList'),
      orderedList: e.isActive('orderedList'),
      blockquote: e.isActive('blockquote'),
      align: ALIGNMENTS.find((align) => e.isActive({ textAlign: align })) ?? null,
    }),
  });

  const toggleLink = async () => {
    if (state.link) {
      editor.chain().focus().extendMarkRange('link').unsetLink().run();
      return;
    }
    const href = await prompt('Address of the link:', { title: 'Link', placeholder: 'https://' });
    if (href) editor.chain().focus().extendMarkRange('link').setLink({ href }).run();
    else editor.commands.focus();
  };

  const insertImage = async (file: File | undefined) => {
    if (!file) return;
    try {
      const src = await readImageFile(file);
      if (!src) {
        await alert('Please choose a PNG, JPEG or GIF image.', {
          title: 'Invalid file type',
          variant: 'warning',
        });
        return;
      }
      editor.chain().focus().setImage({ src, alt: imageAltText(file) }).command(caretPastSelectedNode).run();
    } catch (error) {
      await alert('Failed to insert image: ' + errorMessage(error), { title: 'Error', variant: 'danger' });
    }
  };

  const setTextStyle = (level: number) => {
    const chain = editor.chain().focus();
    if (level === 0) chain.setParagraph().run();
    else chain.setHeading({ level: level as (typeof HEADING_LEVELS)[number] }).run();
  };

  return (
    <div className="toolbar" role="toolbar" aria-label="Formatting">
      <Group>
        <select
          className="toolbar-select"
          aria-label="Text style"
          title="Text style"
          value={state.heading}
          onChange={(event) => setTextStyle(Number(event.target.value))}
        >
          <option value={0}>Paragraph</option>
          {HEADING_LEVELS.map((level) => (
            <option key={level} value={level}>
              Heading {level}
            </option>
          ))}
        </select>
      </Group>
      <Group>
        {MARKS.map(({ mark, label, icon }) => (
          <ToolButton
            key={mark}
            label={label}
            icon={icon}
            pressed={state.marks[mark]}
            onClick={() => editor.chain().focus().toggleMark(mark).run()}
          />
        ))}
        <ToolButton label="Link" icon={Link} pressed={state.link} onClick={() => void toggleLink()} />
      </Group>
      <Group>
        <ToolButton
          label="Bullet list"
          icon={List}
          pressed={state.bulletList}
          onClick={() => editor.chain().focus().toggleBulletList().run()}
        />
        <ToolButton
          label="Numbered list"
          icon={ListOrdered}
          pressed={state.orderedList}
          onClick={() => editor.chain().focus().toggleOrderedList().run()}
        />
        <ToolButton
          label="Quote"
          icon={Quote}
          pressed={state.blockquote}
          onClick={() => editor.chain().focus().toggleBlockquote().run()}
        />
        <ToolButton
          label="Scene break"
          icon={SeparatorHorizontal}
          onClick={() => editor.chain().focus().setHorizontalRule().run()}
        />
      </Group>
      <Group>
        <ToolButton label="Insert image" icon={ImagePlus} onClick={() => picker.current?.click()} />
        <FilePickerInput ref={picker} accept={IMAGE_TYPES} onFile={(file) => void insertImage(file)} />
        <ToolButton
          label="Insert table"
          icon={Table}
          onClick={() => editor.chain().focus().insertTable({ rows: 3, cols: 3, withHeaderRow: true }).run()}
        />
      </Group>
      <Group>
        {ALIGN_BUTTONS.map(({ align, label, icon }) => (
          <ToolButton
            key={align}
            label={label}
            icon={icon}
            pressed={state.align === align}
            onClick={() => editor.chain().focus().setTextAlign(align).run()}
          />
        ))}
      </Group>
    </div>
  );
}
