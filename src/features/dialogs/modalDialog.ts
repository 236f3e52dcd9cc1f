import { useCallback, useEffect, useLayoutEffect, useRef } from 'react';
import type { MouseEvent, RefObject } from 'react';
import { useLatestRef } from '../shared/useLatestRef';

/** What Tab cycles through inside a modal dialog. */
export const MODAL_FOCUSABLE_SELECTOR = [
  'a[href]',
  'area[href]',
  'input:not([disabled]):not([type="hidden"])',
  'select:not([disabled])',
  'textarea:not([disabled])',
  'button:not([disabled])',
  '[tabindex]:not([tabindex="-1"])',
].join(', ');

export function modalFocusableElements(container: HTMLElement): HTMLElement[] {
  return Array.from(container.querySelectorAll<HTMLElement>(MODAL_FOCUSABLE_SELECTOR)).filter(
    (el) => !el.hasAttribute('disabled'),
  );
}

interface TabKeyEvent {
  key: string;
  shiftKey: boolean;
  preventDefault(): void;
}

/** Keeps Tab inside the dialog; answers whether it handled the key. */
export function handleModalTabKey(
  container: HTMLElement,
  event: TabKeyEvent,
  active: Element | null = document.activeElement,
): boolean {
  if (event.key !== 'Tab') return false;
  const focusable = modalFocusableElements(container);
  const first = focusable[0];
  const last = focusable[focusable.length - 1];
  if (!first || !last) {
    event.preventDefault();
    return true;
  }
  const outside = !active || !container.contains(active);
  if (event.shiftKey && (active === first || outside)) {
    event.preventDefault();
    last.focus();
    return true;
  }
  if (!event.shiftKey && (active === last || outside)) {
    event.preventDefault();
    first.focus();
    return true;
  }
  return false;
}

const TYPED_INPUTS = new Set(['text', 'search', 'email', 'password', 'url']);

/** Whether Enter on this target may run the dialog's safe primary action. */
export function shouldTriggerModalEnterDefault(target: EventTarget | null): boolean {
  if (!(target instanceof HTMLElement)) return true;
  if (target.dataset.destructive === 'true') return false;
  // Enter on a focused Cancel button cancels; the button's own click does it.
  if (target.dataset.modalCancel === 'true') return false;
  if (target instanceof HTMLTextAreaElement) return false;
  if (target instanceof HTMLInputElement && TYPED_INPUTS.has(target.type)) return false;
  return true;
}

function firstFocusTarget(dialog: HTMLElement): HTMLElement | null {
  const primary = dialog.querySelector<HTMLElement>('[data-modal-primary]');
  if (primary && !primary.hasAttribute('disabled')) return primary;
  return (
    Array.from(
      dialog.querySelectorAll<HTMLElement>(
        'button:not([disabled]), input:not([disabled]):not([type="hidden"]), [href], [tabindex]:not([tabindex="-1"])',
      ),
    )[0] ?? null
  );
}

export interface ModalDialogOptions {
  onClose: () => void;
  initialFocusRef?: RefObject<HTMLElement | null>;
  /** The safe primary action (Save, Close), never a destructive one. */
  onEnterDefault?: () => void;
}

/** Focus trap, Escape, Enter default and backdrop press of a modal dialog. */
export function useModalDialog({ onClose, initialFocusRef, onEnterDefault }: ModalDialogOptions) {
  const dialogRef = useRef<HTMLDivElement | null>(null);
  const latest = useLatestRef({ onClose, onEnterDefault });

  useLayoutEffect(() => {
    const previous = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    const timer = setTimeout(() => {
      const dialog = dialogRef.current;
      const wanted = initialFocusRef?.current ?? (dialog ? firstFocusTarget(dialog) : null);
      wanted?.focus();
    }, 0);
    return () => {
      clearTimeout(timer);
      if (previous && previous.isConnected) previous.focus();
    };
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  useEffect(() => {
    const onKeyDown = (event: KeyboardEvent) => {
      if (event.key === 'Escape') {
        event.preventDefault();
        event.stopPropagation();
        latest.current.onClose();
        return;
      }
      if (event.key === 'Tab') {
        if (dialogRef.current) handleModalTabKey(dialogRef.current, event);
        return;
      }
      const enter = latest.current.onEnterDefault;
      if (event.key === 'Enter' && enter && shouldTriggerModalEnterDefault(event.target)) {
        event.preventDefault();
        enter();
      }
    };
    window.addEventListener('keydown', onKeyDown);
    return () => window.removeEventListener('keydown', onKeyDown);
  }, [latest]);

  const onBackdropMouseDown = useCallback(
    (event: MouseEvent) => {
      if (event.target !== event.currentTarget) return;
      // Keeps the press from taking the focus the closing dialog gives back.
      event.preventDefault();
      latest.current.onClose();
    },
    [latest],
  );
  const stopPropagation = useCallback((event: MouseEvent) => event.stopPropagation(), []);
  const close = useCallback(() => latest.current.onClose(), [latest]);

  return { dialogRef, onBackdropMouseDown, stopPropagation, close };
}
