export * from './types';
export * from './catalogue';
export * from './money';
export * from './aggregates';
