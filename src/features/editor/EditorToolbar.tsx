import type { Editor } from '@tiptap/core';
import { useEditorState } from '@tiptap/react';
import { useRef, useState, type MouseEvent, type ReactNode } from 'react';
import { ContextMenu, type MenuItem } from '../dialogs/ContextMenu';
import { SyncStatusIndicator } from '../sidebar/SyncStatusIndicator';
import { TableToolbar, tableToolbarOverflowItems } from './TableToolbar';
import { FORMAT_COMMAND_TABLE, insertDefaultTable, isInTable } from './formatCommands';
import type { EditorFormatCommand } from './formatCommands';
import {
  BoldIcon,
  BulletIcon,
  CheckIcon,
  HeadingIcon,
  ImageIcon,
  ItalicIcon,
  LinkIcon,
  MoreIcon,
  MoreVerticalIcon,
  OrderedIcon,
  QuoteIcon,
  RedoIcon,
  TableIcon,
  UndoIcon,
} from '../../styles/icons';
import { useToolbarVisibleCount } from './toolbarFit';
import type { SaveStatus } from './types';

export interface EditorToolbarProps {
  editor: Editor | null;
  saveStatus: SaveStatus;
  saveError: Error | null;
  onRetry: () => void;
  onReload: () => void;
  onOpenMenu: (x: number, y: number) => void;
  onInsertLink: () => void;
  onInsertImage: () => void | Promise<void>;
  noteListToggle?: ReactNode;
  standalone?: boolean;
  /** The library cannot be written: the status says so in place of any save state. */
  libraryReadOnly?: boolean;
}

/** One entry of the toolbar: a divider, or an action with its control and its menu form. */
export type ToolbarSlot =
  | { kind: 'divider'; id: string }
  | {
      kind: 'action';
      id: string;
      label: string;
      active?: boolean;
      disabled?: boolean;
      renderButton: (className: string) => ReactNode;
      run: () => void;
    };

function keepSelection(event: MouseEvent): void {
  event.preventDefault();
}

function FmtButton(props: {
  label: string;
  active: boolean;
  disabled: boolean;
  onRun: () => void;
  children: ReactNode;
}) {
  return (
    <button
      type="button"
      className={props.active ? 'tool fmt active' : 'tool fmt'}
      title={props.label}
      aria-label={props.label}
      aria-pressed={props.active}
      disabled={props.disabled}
      onMouseDown={keepSelection}
      onClick={props.onRun}
    >
      {props.children}
    </button>
  );
}

/** The toolbar's slots for the editor's current state. */
export function buildToolbarSlots(
  editor: Editor | null,
  actions: { onInsertLink: () => void; onInsertImage: () => void | Promise<void> },
  libraryReadOnly = false,
): ToolbarSlot[] {
  const noop = { insertLink: () => undefined, insertImage: () => undefined };
  // A read-only note offers no format: every button is off.
  const live = editor && !editor.isDestroyed && editor.isEditable ? editor : null;

  // A format button: its command, and the node or mark (with attributes) that shows it active.
  const fmt = (
    id: string,
    label: string,
    icon: ReactNode,
    command: EditorFormatCommand,
    activeOn: string,
    attributes?: Record<string, unknown>,
  ): ToolbarSlot => {
    const active = live ? live.isActive(activeOn, attributes) : false;
    const perform = () => {
      if (live) FORMAT_COMMAND_TABLE[command](live, noop);
    };
    return {
      kind: 'action',
      id,
      label,
      active,
      disabled: !live,
      run: perform,
      renderButton: () => (
        <FmtButton label={label} active={active} disabled={!live} onRun={perform}>
          {icon}
        </FmtButton>
      ),
    };
  };

  const plain = (
    id: string,
    label: string,
    className: string,
    icon: ReactNode,
    perform: () => void,
    preventMouseDown = false,
  ): ToolbarSlot => ({
    kind: 'action',
    id,
    label,
    // Each of them changes the note: off while the library cannot be written.
    disabled: libraryReadOnly,
    run: perform,
    renderButton: () => (
      <button
        type="button"
        className={className}
        title={label}
        aria-label={label}
        disabled={libraryReadOnly}
        onMouseDown={preventMouseDown ? keepSelection : undefined}
        onClick={perform}
      >
        {icon}
      </button>
    ),
  });

  const slots: ToolbarSlot[] = [
    plain('undo', 'Undo', 'tool', <UndoIcon />, () => live?.chain().focus().undo().run()),
    plain('redo', 'Redo', 'tool', <RedoIcon />, () => live?.chain().focus().redo().run()),
    { kind: 'divider', id: 'div-history' },
    fmt('heading', 'Heading', <HeadingIcon />, 'format_heading', 'heading', { level: 2 }),
    fmt('bold', 'Bold', <BoldIcon />, 'format_bold', 'bold'),
    fmt('italic', 'Italic', <ItalicIcon />, 'format_italic', 'italic'),
    { kind: 'divider', id: 'div-inline' },
    fmt('bullet', 'Bulleted list', <BulletIcon />, 'format_bullet_list', 'bulletList'),
    fmt('ordered', 'Numbered list', <OrderedIcon />, 'format_ordered_list', 'orderedList'),
    fmt('checklist', 'Checklist', <CheckIcon />, 'format_task_list', 'taskList'),
    fmt('quote', 'Quote', <QuoteIcon />, 'format_blockquote', 'blockquote'),
    { kind: 'divider', id: 'div-blocks' },
    plain('link', 'Link', 'tool fmt', <LinkIcon />, () => actions.onInsertLink()),
    plain('image', 'Insert image', 'tool fmt', <ImageIcon />, () => void actions.onInsertImage()),
    plain(
      'table',
      'Insert table',
      'tool fmt',
      <TableIcon />,
      () => live && insertDefaultTable(live),
      true,
    ),
  ];
  if (live && isInTable(live)) {
    slots.push({
      kind: 'action',
      id: 'table-tools',
      label: 'Table tools',
      run: () => undefined,
      renderButton: () => (
        <span className="toolbar-table-slot">
          <TableToolbar editor={live} />
        </span>
      ),
    });
  }
  return slots;
}

const NO_ACTIONS = { onInsertLink: () => undefined, onInsertImage: () => undefined };

/** What the slots show of the editor's state: the toolbar renders again only when it changes. */
export function toolbarStateKey(editor: Editor | null): string {
  return buildToolbarSlots(editor, NO_ACTIONS)
    .map((slot) => (slot.kind === 'action' ? `${slot.id}:${slot.active ? 1 : 0}` : ''))
    .join(',');
}

/** The visible slots without trailing dividers, and the actions left for the menu. */
export function splitToolbarSlots(slots: readonly ToolbarSlot[], visibleCount: number) {
  const visible = slots.slice(0, visibleCount);
  while (visible.length > 0 && visible[visible.length - 1]!.kind === 'divider') visible.pop();
  const overflow = slots
    .slice(visibleCount)
    .filter(
      (slot): slot is Extract<ToolbarSlot, { kind: 'action' }> =>
        slot.kind === 'action' && !slot.disabled,
    );
  return { visible, overflow };
}

/** The "More formatting" menu's items: the table commands in place of "Table tools", " ✓" after active labels. */
export function overflowMenuItems(
  editor: Editor | null,
  overflow: ReadonlyArray<Extract<ToolbarSlot, { kind: 'action' }>>,
): MenuItem[] {
  return overflow.flatMap((slot): MenuItem[] =>
    slot.id === 'table-tools'
      ? tableToolbarOverflowItems(editor)
      : [
          {
            label: slot.active ? `${slot.label} ✓` : slot.label,
            disabled: slot.disabled,
            onClick: slot.run,
          },
        ],
  );
}

const STATUS_LABELS: Record<SaveStatus, string> = {
  idle: '',
  editing: 'Editing…',
  saving: 'Saving…',
  saved: 'Saved',
  failed: 'Save failed',
};

/** What the save status says while nothing can be saved. */
export const READ_ONLY_STATUS = 'Read-only';

export function SaveStatusView(props: {
  status: SaveStatus;
  error: Error | null;
  onRetry: () => void;
  onReload: () => void;
  libraryReadOnly?: boolean;
}) {
  // Nothing is ever saved, so no save state is true.
  if (props.libraryReadOnly) {
    return (
      <span className="status read-only" title="Changes to this library cannot be saved">
        <span className="dot" />
        {READ_ONLY_STATUS}
      </span>
    );
  }
  return (
    <span className={`status ${props.status}`} title={props.error?.message ?? ''}>
      <span className="dot" />
      {STATUS_LABELS[props.status]}
      {props.status === 'failed' && (
        <>
          <button type="button" className="retry" onClick={props.onRetry}>
            Retry
          </button>
          <button
            type="button"
            className="retry"
            style={{ background: '#6b7079' }}
            onClick={props.onReload}
          >
            Reload
          </button>
        </>
      )}
    </span>
  );
}

function renderSlot(slot: ToolbarSlot, tagged: boolean, key: string) {
  if (slot.kind === 'divider') return <span key={key} className="divider" />;
  return (
    <span key={key} className="toolbar-slot" data-toolbar-slot={tagged ? slot.id : undefined}>
      {slot.renderButton('tool')}
    </span>
  );
}

/** The note pane's header: formatting slots that fit, a menu for the rest, the save status and note actions. */
export function EditorToolbar(props: EditorToolbarProps) {
  const { editor } = props;
  const header = useRef<HTMLElement>(null);
  const tools = useRef<HTMLDivElement>(null);
  const measure = useRef<HTMLDivElement>(null);
  const [menuAt, setMenuAt] = useState<{ x: number; y: number } | null>(null);
  // A keystroke re-renders nothing unless it changes what a button shows: a
  // render while the body has focus costs a walk over the whole document.
  useEditorState({ editor, selector: ({ editor: current }) => toolbarStateKey(current) });

  const slots = buildToolbarSlots(
    editor,
    { onInsertLink: props.onInsertLink, onInsertImage: props.onInsertImage },
    props.libraryReadOnly,
  );
  const visibleCount = useToolbarVisibleCount(header, tools, measure, slots.length);
  const { visible, overflow } = splitToolbarSlots(slots, visibleCount);
  const menuItems = overflowMenuItems(editor, overflow);

  return (
    <header ref={header} className="top toolbar">
      {props.noteListToggle}
      <div ref={tools} className="toolbar-tools">
        {visible.map((slot) => renderSlot(slot, true, slot.id))}
        {overflow.length > 0 && (
          <button
            type="button"
            className="tool toolbar-format-overflow"
            title="More formatting"
            aria-label="More formatting"
            aria-haspopup="menu"
            aria-expanded={menuAt !== null}
            onClick={(event) => {
              const rect = event.currentTarget.getBoundingClientRect();
              setMenuAt({ x: rect.left, y: rect.bottom + 4 });
            }}
          >
            <MoreVerticalIcon />
          </button>
        )}
      </div>
      <div ref={measure} className="toolbar-tools-measure" aria-hidden="true" inert>
        {slots.map((slot) => renderSlot(slot, false, slot.id))}
      </div>
      <SyncStatusIndicator />
      <div className="toolbar-end">
        <SaveStatusView
          status={props.saveStatus}
          error={props.saveError}
          onRetry={props.onRetry}
          onReload={props.onReload}
          libraryReadOnly={props.libraryReadOnly}
        />
        {!props.standalone && (
          <button
            type="button"
            className="tool"
            title="Note actions"
            aria-label="Note actions"
            onClick={(event) => {
              const rect = event.currentTarget.getBoundingClientRect();
              props.onOpenMenu(rect.right, rect.bottom);
            }}
          >
            <MoreIcon />
          </button>
        )}
      </div>
      {menuAt && menuItems.length > 0 && (
        <ContextMenu x={menuAt.x} y={menuAt.y} items={menuItems} onClose={() => setMenuAt(null)} />
      )}
    </header>
  );
}
