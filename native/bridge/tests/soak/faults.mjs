// The proxy's faults during the faulty part of a run: each request may get a
// 503, a cut before the server sees it, a cut after the server handled it
// (the answer lost), a cut halfway through the answer, or a 2-8 s delay;
// and for a while the server is out of reach altogether.
export const FLAKY = [
  { match: '.', chance: 0.06, status: 503 },
  { match: '.', chance: 0.04, drop: true },
  { match: '^(POST|PUT|DELETE) ', chance: 0.08, cut: 'after' },
  { match: '.', chance: 0.05, cut: 'mid' },
  { match: '.', chance: 0.06, delayMs: [2000, 8000] },
];

export const OUTAGE = [{ match: '.', drop: true }];
