import { MacNoteListToggleIcon } from '../../styles/icons';

/** Shows or hides the note list pane; placed in its header or the editor's toolbar. */
export function NoteListToggle({
  collapsed,
  onToggle,
}: {
  collapsed: boolean;
  onToggle: () => void;
}) {
  const label = collapsed ? 'Show note list' : 'Hide note list';
  return (
    <button
      type="button"
      className="mac-sidebar-toggle mac-note-list-toggle"
      title={label}
      aria-label={label}
      aria-pressed={!collapsed}
      onClick={onToggle}
    >
      <MacNoteListToggleIcon width={17} height={17} />
    </button>
  );
}
