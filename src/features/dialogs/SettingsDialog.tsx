import { useRef, useState } from 'react';
import type { TextSize, ThemeMode } from '../../storage';
import { ModalFrame } from './ModalFrame';

export interface SettingsValues {
  theme: ThemeMode;
  textSize: TextSize;
}

export interface SettingsDialogProps {
  initial: SettingsValues;
  onCancel: () => void;
  onConfirm: (values: SettingsValues) => void;
  onExportLibrary: () => void;
  onImportLibrary: () => void;
  onImportLegacy: () => void;
}

const THEMES: Array<[ThemeMode, string]> = [
  ['light', 'Light'],
  ['dark', 'Dark'],
];
const TEXT_SIZES: Array<[TextSize, string]> = [
  ['small', 'Small'],
  ['medium', 'Medium'],
  ['large', 'Large'],
];

/** Theme, text size and the library's import and export; nothing applies before Save. */
export function SettingsDialog({
  initial,
  onCancel,
  onConfirm,
  onExportLibrary,
  onImportLibrary,
  onImportLegacy,
}: SettingsDialogProps) {
  const [theme, setTheme] = useState<ThemeMode>(initial.theme);
  const [textSize, setTextSize] = useState<TextSize>(initial.textSize);
  const saveRef = useRef<HTMLButtonElement | null>(null);
  return (
    <ModalFrame
      className="modal settings-modal"
      labelledBy="settings-title"
      onClose={onCancel}
      initialFocusRef={saveRef}
      onEnterDefault={() => onConfirm({ theme, textSize })}
    >
      <h3 id="settings-title">Settings</h3>
      <div className="settings-row" role="radiogroup" aria-labelledby="settings-theme-label">
        <span className="settings-row-label" id="settings-theme-label">
          Theme
        </span>
        <div className="settings-choices">
          {THEMES.map(([value, label]) => (
            <label className="settings-inline-choice" key={value}>
              <input
                type="radio"
                name="theme"
                value={value}
                checked={theme === value}
                onChange={() => setTheme(value)}
              />
              {label}
            </label>
          ))}
        </div>
      </div>
      <div className="settings-row" role="radiogroup" aria-labelledby="settings-text-size-label">
        <span className="settings-row-label" id="settings-text-size-label">
          Text size
        </span>
        <div className="settings-choices">
          {TEXT_SIZES.map(([value, label]) => (
            <label className="settings-inline-choice" key={value}>
              <input
                type="radio"
                name="textSize"
                value={value}
                checked={textSize === value}
                onChange={() => setTextSize(value)}
              />
              {label}
            </label>
          ))}
        </div>
      </div>
      <section className="settings-section">
        <h4>Import &amp; export</h4>
        <div className="settings-actions">
          <button type="button" className="settings-action" onClick={onExportLibrary}>
            Export library (JSON)…
          </button>
          <button type="button" className="settings-action" onClick={onImportLibrary}>
            Import library (JSON)…
          </button>
          <button type="button" className="settings-action" onClick={onImportLegacy}>
            Import legacy prototype…
          </button>
        </div>
      </section>
      <div className="actions">
        <button type="button" className="ghost" data-modal-cancel="true" onClick={onCancel}>
          Cancel
        </button>
        <button
          type="button"
          className="primary"
          data-modal-primary=""
          ref={saveRef}
          onClick={() => onConfirm({ theme, textSize })}
        >
          Save
        </button>
      </div>
    </ModalFrame>
  );
}
