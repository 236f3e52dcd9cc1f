import { useRef } from 'react';
import { ModalFrame } from './ModalFrame';
import { SHORTCUT_ROWS } from './shortcutRows';

/** Lists the window's keyboard shortcuts. */
export function KeyboardShortcutsDialog({ onClose }: { onClose: () => void }) {
  const closeRef = useRef<HTMLButtonElement | null>(null);
  return (
    <ModalFrame
      className="modal settings-modal"
      labelledBy="shortcuts-title"
      onClose={onClose}
      initialFocusRef={closeRef}
      onEnterDefault={onClose}
    >
      <h3 id="shortcuts-title">Keyboard Shortcuts</h3>
      <table className="shortcuts-table">
        <tbody>
          {SHORTCUT_ROWS.map((row) => (
            <tr key={row.keys}>
              <th scope="row">{row.keys}</th>
              <td>{row.description}</td>
            </tr>
          ))}
        </tbody>
      </table>
      <div className="modal-actions actions">
        <button
          type="button"
          className="primary"
          data-modal-primary=""
          ref={closeRef}
          onClick={onClose}
        >
          Close
        </button>
      </div>
    </ModalFrame>
  );
}
