/** Find must open a collapsed sidebar before it can focus the search field. */
export function shouldExpandSidebarBeforeSearch(sidebarPaneCollapsed: boolean): boolean {
  return sidebarPaneCollapsed;
}

export const FOCUS_SEARCH_EVENT = 'vexalune:focus-search';

/** Asks the sidebar to focus and select its search field. */
export function focusSidebarSearch(): void {
  window.dispatchEvent(new Event(FOCUS_SEARCH_EVENT));
}
