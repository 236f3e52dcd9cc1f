import { useEffect, useRef, useState } from 'react';
import type { FormEvent } from 'react';
import { ModalFrame } from './ModalFrame';

export interface PromptDialogProps {
  title: string;
  label: string;
  initialValue?: string;
  confirmLabel?: string;
  onConfirm: (value: string) => void;
  onCancel: () => void;
}

/** Asks for one name; blanks around it are dropped, a blank name is refused. */
export function PromptDialog({
  title,
  label,
  initialValue = '',
  confirmLabel = 'Save',
  onConfirm,
  onCancel,
}: PromptDialogProps) {
  const [value, setValue] = useState(initialValue);
  const inputRef = useRef<HTMLInputElement | null>(null);

  useEffect(() => {
    inputRef.current?.focus();
    inputRef.current?.select();
  }, []);

  const submit = (event?: FormEvent) => {
    event?.preventDefault();
    const trimmed = value.trim();
    if (trimmed === '') return;
    onConfirm(trimmed);
  };

  return (
    <ModalFrame label={title} onClose={onCancel} initialFocusRef={inputRef}>
      <form onSubmit={submit}>
        <h3>{title}</h3>
        <label htmlFor="prompt-dialog-input">{label}</label>
        <input
          id="prompt-dialog-input"
          ref={inputRef}
          type="text"
          value={value}
          autoComplete="off"
          onChange={(e) => setValue(e.target.value)}
        />
        <div className="actions">
          <button type="button" className="ghost" onClick={onCancel}>
            Cancel
          </button>
          <button type="submit" className="primary">
            {confirmLabel}
          </button>
        </div>
      </form>
    </ModalFrame>
  );
}
