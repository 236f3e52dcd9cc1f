import { act, cleanup, render } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { EditorToolbar } from './EditorToolbar';

type Handler = (event: { event: string; windowLabel: string; payload: unknown }) => void;

/** A shell whose status call never answers; events are sent by the test. */
function installShell() {
  const handlers = new Map<string, Handler[]>();
  (window as unknown as { vexaluneShell: unknown }).vexaluneShell = {
    invoke: () => new Promise(() => undefined),
    listen: (event: string, handler: Handler) => {
      handlers.set(event, [...(handlers.get(event) ?? []), handler]);
      return () =>
        handlers.set(
          event,
          (handlers.get(event) ?? []).filter((h) => h !== handler),
        );
    },
  };
  return (state: string, detail = '') =>
    act(() => {
      for (const h of handlers.get('vexalune:sync-status') ?? [])
        h({ event: 'vexalune:sync-status', windowLabel: 'main', payload: { state, detail } });
    });
}

function toolbar(standalone: boolean) {
  const noop = () => undefined;
  return render(
    <EditorToolbar
      editor={null}
      saveStatus="saved"
      saveError={null}
      onRetry={noop}
      onReload={noop}
      onOpenMenu={noop}
      onInsertLink={noop}
      onInsertImage={noop}
      standalone={standalone}
    />,
  );
}

afterEach(() => {
  cleanup();
  delete (window as unknown as { vexaluneShell?: unknown }).vexaluneShell;
});

describe('sync indicator in the editor toolbar', () => {
  it.each([false, true])(
    'follows the status between the measuring row and the end (note window: %s)',
    (standalone) => {
      const send = installShell();
      const { container } = toolbar(standalone);
      const header = container.querySelector('header.top.toolbar')!;
      expect(header.querySelector('.status.sync')).toBeNull();

      send('syncing');
      const children = [...header.children].map((c) => c.className);
      expect(children).toEqual([
        'toolbar-tools',
        'toolbar-tools-measure',
        'status sync sync-syncing',
        'toolbar-end',
      ]);
      const indicator = header.querySelector('.status.sync')!;
      expect(indicator.getAttribute('role')).toBe('status');
      expect(indicator.getAttribute('title')).toBe('Syncing\u2026');
      expect(indicator.querySelector('.dot')).not.toBeNull();
      expect(indicator.querySelector('.sync-label')!.textContent).toBe('Syncing\u2026');

      send('ok');
      expect(header.querySelector('.status.sync')!.className).toBe('status sync sync-ok');
      expect(header.querySelector('.sync-label')!.textContent).toBe('Synced');

      send('error', '  sync server unreachable: connection refused \n');
      const failed = header.querySelector('.status.sync')!;
      expect(failed.className).toBe('status sync sync-error');
      expect(failed.textContent).toBe('Sync error');
      expect(failed.getAttribute('title')).toBe('sync server unreachable: connection refused');

      send('error');
      expect(header.querySelector('.status.sync')!.getAttribute('title')).toBe('Sync error');

      send('off');
      expect(header.querySelector('.status.sync')).toBeNull();
    },
  );

  it('shows nothing outside the shell', () => {
    const { container } = toolbar(false);
    expect(container.querySelector('.status.sync')).toBeNull();
    expect(container.querySelector('.toolbar-end .status.saved')).not.toBeNull();
  });
});
