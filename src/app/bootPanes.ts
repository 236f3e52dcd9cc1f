/**
 * The page's static panes (index.html) stay under the loading screen and go
 * once the window shows anything else: they would otherwise be painted
 * again under the interface.
 */
export function removeBootPanesWhenShown(root: HTMLElement): void {
  const panes = document.querySelector('.boot-panes');
  if (!panes) return;
  const shown = () => {
    const first = root.firstElementChild;
    return (
      first !== null &&
      !first.classList.contains('app-loading') &&
      !first.classList.contains('boot-loading')
    );
  };
  if (shown()) {
    panes.remove();
    return;
  }
  const observer = new MutationObserver(() => {
    if (!shown()) return;
    observer.disconnect();
    panes.remove();
  });
  observer.observe(root, { childList: true });
}
