import { MacNoteListToggleIcon } from '../../styles/icons';
import { PaneToggle } from '../sidebar/PaneToggle';

/** Shows or hides the note list pane; placed in its header or the editor's toolbar. */
export function NoteListToggle({
  collapsed,
  onToggle,
}: {
  collapsed: boolean;
  onToggle: () => void;
}) {
  return (
    <PaneToggle
      collapsed={collapsed}
      onToggle={onToggle}
      pane="note list"
      className="mac-note-list-toggle"
      icon={<MacNoteListToggleIcon width={17} height={17} />}
    />
  );
}
