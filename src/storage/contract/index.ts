export { contractCases, casesFor } from './cases';
export type { ContractCase, ContractContext, StoreKind } from './cases';
export { runContractCase, runContractCases } from './runner';
export type { CaseResult } from './runner';
export { ContractFailure, deepEqual, equal, ok, rejects } from './check';
