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
  /** False while the library cannot take an import: its buttons are off. */
  canImport?: boolean;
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

/** A row of choices: its id's stem, its title, its radio group's name and its values with their labels. */
interface ChoiceGroup<T extends string> {
  id: string;
  title: string;
  name: string;
  choices: Array<[T, string]>;
}

const THEME_GROUP: ChoiceGroup<ThemeMode> = {
  id: 'settings-theme',
  title: 'Theme',
  name: 'theme',
  choices: THEMES,
};
const TEXT_SIZE_GROUP: ChoiceGroup<TextSize> = {
  id: 'settings-text-size',
  title: 'Text size',
  name: 'textSize',
  choices: TEXT_SIZES,
};

/** A titled row of radio buttons, one a choice. */
function ChoiceRow<T extends string>(props: {
  group: ChoiceGroup<T>;
  value: T;
  onChange: (value: T) => void;
}) {
  const { id, title, name, choices } = props.group;
  return (
    <div className="settings-row" role="radiogroup" aria-labelledby={`${id}-label`}>
      <span className="settings-row-label" id={`${id}-label`}>
        {title}
      </span>
      <div className="settings-choices">
        {choices.map(([choice, label]) => (
          <label className="settings-inline-choice" key={choice}>
            <input
              type="radio"
              name={name}
              value={choice}
              checked={props.value === choice}
              onChange={() => props.onChange(choice)}
            />
            {label}
          </label>
        ))}
      </div>
    </div>
  );
}

/** Theme, text size and the library's import and export; nothing applies before Save. */
export function SettingsDialog({
  initial,
  onCancel,
  onConfirm,
  onExportLibrary,
  onImportLibrary,
  onImportLegacy,
  canImport = true,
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
      <ChoiceRow group={THEME_GROUP} value={theme} onChange={setTheme} />
      <ChoiceRow group={TEXT_SIZE_GROUP} value={textSize} onChange={setTextSize} />
      <section className="settings-section">
        <h4>Import &amp; export</h4>
        <div className="settings-actions">
          <button type="button" className="settings-action" onClick={onExportLibrary}>
            Export library (JSON)…
          </button>
          <button
            type="button"
            className="settings-action"
            disabled={!canImport}
            onClick={onImportLibrary}
          >
            Import library (JSON)…
          </button>
          <button
            type="button"
            className="settings-action"
            disabled={!canImport}
            onClick={onImportLegacy}
          >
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
