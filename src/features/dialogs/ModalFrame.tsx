import type { ReactNode } from 'react';
import { useModalDialog } from './modalDialog';
import type { ModalDialogOptions } from './modalDialog';

export interface ModalFrameProps extends ModalDialogOptions {
  /** Named by a heading inside (its id) or by a label of its own. */
  labelledBy?: string;
  label?: string;
  className?: string;
  backdropClassName?: string;
  children: ReactNode;
}

/** A modal dialog over its backdrop, with the focus trap, Escape and Enter rules of every dialog. */
export function ModalFrame({
  labelledBy,
  label,
  className = 'modal',
  backdropClassName = 'modal-backdrop',
  children,
  ...options
}: ModalFrameProps) {
  const { dialogRef, onBackdropMouseDown, stopPropagation } = useModalDialog(options);
  return (
    <div className={backdropClassName} role="presentation" onMouseDown={onBackdropMouseDown}>
      <div
        className={className}
        role="dialog"
        aria-modal="true"
        aria-labelledby={labelledBy}
        aria-label={label}
        ref={dialogRef}
        onMouseDown={stopPropagation}
      >
        {children}
      </div>
    </div>
  );
}
